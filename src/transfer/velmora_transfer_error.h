#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// A failure that the transfer dialog's own operations detect (as opposed to one of the server or
// the file system). Its what() is the whole text the user reads after the operation's prefix
// ("Import failed: ", "Verification failed: "), so it is never re-worded on the way up.
class VelmoraTransferError : public std::runtime_error {
public:
    explicit VelmoraTransferError(const std::string &message) : std::runtime_error(message) {}

    std::string message() const { return what(); }
};

} // namespace velmora
