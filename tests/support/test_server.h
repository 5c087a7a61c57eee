#pragma once

#include <cstdint>
#include <string>

namespace velmora::test {

// Where the scratch MariaDB of the `mariadb` CTest fixture listens, and the accounts it made:
// `user` has `password` and every privilege with grant option; `noPasswordUser` has every
// privilege and an empty password.
struct TestServer {
    std::string host;
    std::int64_t port = 0;
    std::string user;
    std::string password;
    std::string noPasswordUser;
};

// Reads $VELMORA_TEST_SERVER_DIR/server.env on first use. Throws std::runtime_error naming the
// file and the fault when the fixture did not run or left an incomplete file.
const TestServer &mariadb();

} // namespace velmora::test
