#pragma once

#include <exception>
#include <string>
#include <utility>

namespace velmora {

// The one error of the protocol core. Its message is the text the user sees; layers above add a
// prefix at most, never re-word it.
class MySQLWireError : public std::exception {
public:
    explicit MySQLWireError(std::string message, bool connectionIntact = false)
        : message(std::move(message)), connectionIntact(connectionIntact)
    {
    }

    const char *what() const noexcept override { return message.c_str(); }
    const std::string &localizedDescription() const noexcept { return message; }

    std::string message;
    // True when the server ended a command with an ERR, as its first reply or in place of a row,
    // or when a command was refused before any of it was sent: the command is over and the
    // connection is still usable.
    bool connectionIntact = false;
};

} // namespace velmora
