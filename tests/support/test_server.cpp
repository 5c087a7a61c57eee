/*
 * Loads the MariaDB fixture's connection details from a KEY=value file in the directory named by
 * VELMORA_TEST_SERVER_DIR, once per process, and hands them out as a shared TestServer. load()
 * reads every line, required() rejects missing or empty keys, and the port must be a whole decimal
 * number from 1 to 65535.
 */
#include "support/test_server.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>

namespace velmora::test {
namespace {

std::string required(const std::map<std::string, std::string, std::less<>> &values, std::string_view key,
                     const std::string &path)
{
    auto it = values.find(key);
    // An empty value counts as missing, so a line such as PASSWORD= fails here.
    if (it == values.end() || it->second.empty()) {
        throw std::runtime_error(path + " has no " + std::string(key) + "= line");
    }
    return it->second;
}

TestServer load()
{
    const char *dir = std::getenv("VELMORA_TEST_SERVER_DIR");
    if (dir == nullptr || *dir == '\0') {
        throw std::runtime_error("VELMORA_TEST_SERVER_DIR is not set: run this test through ctest, "
                                 "which starts the MariaDB fixture (tests/support/mariadb_fixture)");
    }
    const std::string path = std::string(dir) + "/server.env";
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read " + path + ": the MariaDB fixture did not start; run "
                                 "ctest with the mariadb_start test, or tests/support/mariadb_fixture start "
                                 + std::string(dir));
    }

    std::map<std::string, std::string, std::less<>> values;
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) {
            // Splits at the first '=', so a value may itself contain '='; lines without one are
            // skipped, and a repeated key keeps its last value.
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }

    TestServer server;
    server.host = required(values, "HOST", path);
    // NOPW_USER's own password is empty by design, but PASSWORD must not be.
    server.user = required(values, "USER", path);
    server.password = required(values, "PASSWORD", path);
    server.noPasswordUser = required(values, "NOPW_USER", path);

    const std::string port = required(values, "PORT", path);
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), server.port);
    // end must reach the string's end, so a PORT such as 3306x is rejected rather than read as
    // 3306.
    if (ec != std::errc() || end != port.data() + port.size() || server.port <= 0 || server.port > 65535) {
        throw std::runtime_error(path + " has an invalid PORT: " + port);
    }
    return server;
}

} // namespace

const TestServer &mariadb()
{
    // A failed load throws from the initializer and is retried on the next call, so every test
    // that needs the server reports the same clear message.
    static const TestServer server = load();
    return server;
}

} // namespace velmora::test
