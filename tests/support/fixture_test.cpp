/*
 * Checks that the MariaDB fixture describes the expected host and accounts, and that something
 * accepts a TCP connection on its host and port.
 */
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(MariaDBFixture, DescribesTheServerAndItsAccounts)
{
    const auto &server = velmora::test::mariadb();
    EXPECT_EQ(server.host, "127.0.0.1");
    EXPECT_GT(server.port, 0);
    EXPECT_LE(server.port, 65535);
    EXPECT_EQ(server.user, "velmora");
    EXPECT_EQ(server.password, "velmora-pw");
    EXPECT_EQ(server.noPasswordUser, "velmora_nopw");
}

TEST(MariaDBFixture, AcceptsTcpConnections)
{
    const auto &server = velmora::test::mariadb();

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port));
    // inet_pton returns 1 only for a valid dotted IPv4 address, so a host name fails here.
    ASSERT_EQ(::inet_pton(AF_INET, server.host.c_str(), &address.sin_addr), 1) << server.host;

    int rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    // errno is saved before close(), which may overwrite it, so the failure message names the
    // connect error.
    int err = errno;
    ::close(fd);
    EXPECT_EQ(rc, 0) << server.host << ":" << server.port << ": " << std::strerror(err);
}

} // namespace
