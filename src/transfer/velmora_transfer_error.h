#pragma once

#include <exception>
#include <string>
#include <utility>

namespace velmora {

// The failure of the transfer dialog's own steps (no connection selected, a dump that cannot be
// read, a check that does not pass). Its message is what the user reads after the prefix of the
// step that failed ("Import failed: ", "Export failed: "), never re-worded.
class VelmoraTransferError : public std::exception {
public:
    explicit VelmoraTransferError(std::string message) : message(std::move(message)) {}

    const char *what() const noexcept override { return message.c_str(); }
    const std::string &localizedDescription() const noexcept { return message; }

    std::string message;
};

} // namespace velmora
