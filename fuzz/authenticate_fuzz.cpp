// The whole login, fed from memory: [flags][everything the server sends], the flags from
// seed_formats.h's LoginFlags. Whatever the server says, the login ends with a defined error or
// succeeds, and a host other than this machine is refused before a single byte is sent.

#include "fuzz_input.h"
#include "memory_transport.h"
#include "seed_formats.h"
#include "fuzz_guard.h"

#include "wire/mysql_wire_connection.h"

#include <memory>

using namespace velmora;
using namespace velmora::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    const ByteView rest = input.rest();
    const Bytes server(rest.begin(), rest.end());

    const bool remote = flags & kLoginRemoteHost;
    const std::string password = (flags & kLoginEmptyPassword) ? ""
                                 : (flags & kLoginLongPassword) ? kLoginLongPasswordText
                                                                : kLoginPassword;
    const std::string database = (flags & kLoginWithDatabase) ? kLoginDatabase : "";

    auto transport = std::make_unique<MemoryTransport>(server);
    const MemoryTransport &sent = *transport;
    MySQLWireConnection connection(std::move(transport));
    connection.markHost(remote ? "db.example.com" : "127.0.0.1");
    const bool loggedIn =
        runGuarded(WireOperation::WholeLogin, [&] { connection.authenticate(kLoginUser, password, database); });

    if (remote) VELMORA_FUZZ_REQUIRE(!loggedIn && sent.packetsSent() == 0);
    if (loggedIn) VELMORA_FUZZ_REQUIRE(sent.packetsSent() >= (database.empty() ? 1u : 2u));
    return 0;
}
