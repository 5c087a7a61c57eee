/*
 * Checks the wire layer's hashing and login helpers: sha1 and sha256 on a known input,
 * authResponse for each plugin with a fixed salt, the error for an unsupported plugin given a
 * password, and which host spellings isLoopbackHost accepts.
 */
#include "wire/auth_scramble.h"
#include "wire/wire_error.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

using namespace velmora;

namespace {

// Renders bytes as lowercase hex, two digits each, so digests and responses compare as readable
// strings.
std::string hex(const Bytes &bytes)
{
    std::ostringstream out;
    for (std::uint8_t b : bytes) out << std::hex << std::setw(2) << std::setfill('0') << int(b);
    return out.str();
}

// Gives the bytes 1 to 20 in order, the same salt for every case, so each expected response stays
// fixed.
Bytes salt20()
{
    Bytes salt;
    for (std::uint8_t i = 1; i <= 20; ++i) salt.push_back(i);
    return salt;
}

} // namespace

TEST(AuthScramble, DigestsAreThePublishedOnes)
{
    EXPECT_EQ(hex(sha1(asBytes("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hex(sha256(asBytes("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Expected values computed independently from the plugins' published formulas.
TEST(AuthScramble, ResponsesPerPlugin)
{
    struct Case {
        const char *name;
        std::string password;
        std::string plugin;
        std::string expectedHex;
    } const cases[] = {
        {"native", "secret", "mysql_native_password", "b3a9479d408e6fcd6ea8613849b7e83a550c1eae"},
        {"caching sha2", "secret", "caching_sha2_password",
         "746ebe205d56a0707acb3e796e834e0dd7b1d61743b26bd5202c7a623230c7c9"},
        {"empty password, native", "", "mysql_native_password", ""},
        {"empty password, unsupported plugin", "", "dialog", ""},
    };
    // An empty password gives an empty response whatever the plugin, even one that is not
    // supported, so no error is thrown there.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(authResponse(c.password, salt20(), c.plugin)), c.expectedHex);
    }
}

TEST(AuthScramble, UnsupportedPluginWithAPasswordFails)
{
    try {
        authResponse("pw", salt20(), "sha256_password");
        FAIL() << "no error";
    } catch (const MySQLWireError &e) {
        EXPECT_EQ(e.message, "Authentication plugin sha256_password is not yet supported");
    }
}

TEST(AuthScramble, OnlyTheThreeLoopbackSpellingsCount)
{
    struct Case {
        const char *host;
        bool loopback;
    } const cases[] = {
        {"localhost", true},  {"LOCALHOST", true},    {"LocalHost", true},   {"127.0.0.1", true},
        {"::1", true},        {" localhost", false},  {"localhost ", false}, {"127.0.0.2", false},
        {"[::1]", false},     {"0:0:0:0:0:0:0:1", false}, {"127.1", false},  {"localhost.", false},
        {"db.example", false}, {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(isLoopbackHost(c.host), c.loopback);
    }
}
