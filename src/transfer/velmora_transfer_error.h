#pragma once

#include <exception>
#include <string>
#include <utility>

namespace velmora {

// The error the transfer dialog's own operations raise (export, import and the statement reader,
// verification). Its message is the text the user sees after the operation's prefix
// ("Import failed: "); it carries no code and no underlying error.
class VelmoraTransferError : public std::exception {
public:
    explicit VelmoraTransferError(std::string message) : message(std::move(message)) {}

    const char *what() const noexcept override { return message.c_str(); }
    const std::string &localizedDescription() const noexcept { return message; }

    std::string message;
};

} // namespace velmora
