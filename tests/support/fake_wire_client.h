#pragma once

// The client side of a fake-server test: runs the client's steps and turns the one error the
// protocol core raises into its message, so a table of cases can compare texts.

#include "wire/mysql_wire_connection.h"
#include "wire/wire_error.h"

#include <string>
#include <utility>

namespace velmora::test {

// The MySQLWireError's message, or "" when the steps succeed. Any other exception passes on.
// Keep the client inside the steps: it must be gone before the server's finish(), so the server
// sees the connection close.
template <class Steps>
std::string wireErrorOf(Steps &&steps)
{
    try {
        std::forward<Steps>(steps)();
    } catch (const velmora::MySQLWireError &error) {
        // An empty message would read as success here, and is a fault of its own.
        return error.message.empty() ? "(MySQLWireError without a message)" : error.message;
    }
    return {};
}

} // namespace velmora::test
