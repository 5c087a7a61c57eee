// Which server a socket reached, whatever name led there: every address of this machine is one
// host, any other is its numeric form, and the port always counts.
#include "wire/server_address.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <optional>
#include <string>

using namespace velmora;

namespace {

// Builds a socket address from a numeric literal, trying IPv4 first and then IPv6, with the port
// in network order. A string that is neither records a test failure and returns zeroed storage.
sockaddr_storage address(const char *host, std::uint16_t port)
{
    sockaddr_storage stored{};
    sockaddr_in four{};
    sockaddr_in6 six{};
    if (::inet_pton(AF_INET, host, &four.sin_addr) == 1) {
        four.sin_family = AF_INET;
        four.sin_port = htons(port);
        std::memcpy(&stored, &four, sizeof four);
    } else if (::inet_pton(AF_INET6, host, &six.sin6_addr) == 1) {
        six.sin6_family = AF_INET6;
        six.sin6_port = htons(port);
        std::memcpy(&stored, &six, sizeof six);
    } else {
        ADD_FAILURE() << "not an address: " << host;
    }
    return stored;
}

TEST(ServerAddress, EveryAddressOfThisMachineIsOneHost)
{
    struct Case {
        const char *name;
        const char *peer;
        const char *local;
        std::optional<std::string> host; // none: no address
    };
    // An empty host stands for this machine. A peer equal to the local address, or any loopback,
    // counts as this machine. Any other host comes back numeric: IPv4 mapped into IPv6 in dotted
    // form, and IPv6 in its shortest form.
    const Case cases[] = {
        {"IPv4 loopback", "127.0.0.1", "127.0.0.1", ""},
        {"another loopback address", "127.0.1.1", "127.0.0.1", ""},
        {"IPv6 loopback", "::1", "::1", ""},
        {"IPv4 loopback mapped into IPv6", "::ffff:127.0.0.1", "::ffff:127.0.0.1", ""},
        {"an own address, left from itself", "192.0.2.9", "192.0.2.9", ""},
        {"an own IPv6 address", "2001:db8::9", "2001:db8::9", ""},
        {"another host", "192.0.2.7", "192.0.2.9", "192.0.2.7"},
        {"another host, mapped into IPv6", "::ffff:192.0.2.7", "::ffff:192.0.2.9", "192.0.2.7"},
        {"another IPv6 host, in its short form", "2001:0db8:0000::0007", "2001:db8::9", "2001:db8::7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ServerAddress> got = serverAddress(address(c.peer, 3306), address(c.local, 40000));
        ASSERT_TRUE(got.has_value());
        // Every case has a host, so dereferencing the optional is always valid.
        EXPECT_EQ(got->host, *c.host);
        EXPECT_EQ(got->port, 3306);
    }
}

TEST(ServerAddress, ThePortTellsServersOfOneHostApart)
{
    // The IPv4 and IPv6 loopbacks with different local ports compare equal, because only the
    // server's port counts.
    EXPECT_EQ(serverAddress(address("127.0.0.1", 3306), address("127.0.0.1", 1)),
              serverAddress(address("::1", 3306), address("::1", 2)));
    EXPECT_NE(serverAddress(address("127.0.0.1", 3306), address("127.0.0.1", 1)),
              serverAddress(address("127.0.0.1", 3307), address("127.0.0.1", 1)));
    EXPECT_NE(serverAddress(address("192.0.2.7", 3306), address("192.0.2.9", 1)),
              serverAddress(address("192.0.2.8", 3306), address("192.0.2.9", 1)));
    // Another machine on the same port never equals this machine.
    EXPECT_NE(serverAddress(address("192.0.2.7", 3306), address("192.0.2.9", 1)),
              serverAddress(address("127.0.0.1", 3306), address("127.0.0.1", 1)));
}

TEST(ServerAddress, NoneForASocketThatIsNotTCP)
{
    sockaddr_storage local{};
    local.ss_family = AF_UNIX;
    // A non-TCP family gives no address at all, not an empty host.
    EXPECT_EQ(serverAddress(local, local), std::nullopt);
}

} // namespace
