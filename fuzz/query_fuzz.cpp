// query() on whatever the server answers, fed from memory. After an answer read to its end the
// rest of the input answers the next query on the same connection, as a session goes on.

#include "memory_transport.h"
#include "fuzz_guard.h"

#include "wire/mysql_wire_connection.h"
#include "wire/utf8.h"

#include <memory>
#include <string>

using namespace velmora;
using namespace velmora::fuzz;

namespace {

constexpr int kQueriesPerInput = 4;

void requireSound(const QueryResult &result)
{
    if (result.message == "Statement executed successfully") {
        VELMORA_FUZZ_REQUIRE(result.columns.empty() && result.rows.empty());
        return;
    }
    VELMORA_FUZZ_REQUIRE(result.message == std::to_string(result.rows.size()) + " row(s)");
    VELMORA_FUZZ_REQUIRE(static_cast<std::int64_t>(result.columns.size()) <= MySQLWireConnection::maxColumns);
    VELMORA_FUZZ_REQUIRE(result.rows.size() <= MySQLWireConnection::maxRows);
    for (const std::string &name : result.columns) VELMORA_FUZZ_REQUIRE(isValidUtf8(asBytes(name)));
    for (const ResultRow row : result.rows) {
        VELMORA_FUZZ_REQUIRE(row.size() == result.columns.size());
        for (const std::string_view cell : row) VELMORA_FUZZ_REQUIRE(isValidUtf8(asBytes(cell)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Bytes server(data, data + size);
    MySQLWireConnection connection(std::make_unique<MemoryTransport>(server));
    for (int i = 0; i < kQueriesPerInput; ++i) {
        QueryResult result;
        if (!runGuarded(WireOperation::Query, [&] { result = connection.query("SELECT * FROM t"); })) break;
        requireSound(result);
    }
    return 0;
}
