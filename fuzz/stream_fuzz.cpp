// streamFirstColumn() on whatever the server answers, fed from memory; as for query(), the rest
// of the input answers the next stream on the same connection.

#include "memory_transport.h"
#include "fuzz_guard.h"

#include "wire/mysql_wire_connection.h"

#include <memory>

using namespace velmora;
using namespace velmora::fuzz;

namespace {

constexpr int kStreamsPerInput = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Bytes server(data, data + size);
    MySQLWireConnection connection(std::make_unique<MemoryTransport>(server));
    for (int i = 0; i < kStreamsPerInput; ++i) {
        std::int64_t handed = 0;
        std::int64_t count = -1;
        const bool ok = runGuarded(WireOperation::Stream, [&] {
            count = connection.streamFirstColumn("SELECT stmt FROM dump", [&](std::string_view) { ++handed; });
        });
        if (!ok) break;
        VELMORA_FUZZ_REQUIRE(count == handed);
    }
    return 0;
}
