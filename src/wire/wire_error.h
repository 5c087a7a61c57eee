#pragma once

#include <exception>
#include <string>
#include <utility>

namespace velmora {

// The one error of the protocol core. Its message is the text the user sees; layers above add a
// prefix at most, never re-word it.
class MySQLWireError : public std::exception {
public:
    explicit MySQLWireError(std::string message) : message(std::move(message)) {}

    const char *what() const noexcept override { return message.c_str(); }
    const std::string &localizedDescription() const noexcept { return message; }

    std::string message;
};

} // namespace velmora
