// The streaming statement reader on any file. The first byte picks a chunk size of 1 to 16
// bytes; the rest is the file. It is read three ways, which must agree statement for statement
// and fail with the same message: with the full chunk, with the small chunk (so that chunk ends
// fall inside characters, CR LF pairs and delimiters), and character by character, the plain
// reading of the rules that the byte scan must match.

#include "fuzz_guard.h"
#include "fuzz_input.h"
#include "sql_script_support.h"

using namespace velmora;
using namespace velmora::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::size_t smallChunk = 1 + input.byte() % 16;
    const std::string_view script = asText(input.rest());
    const MemoryFile file(script);

    const Reading whole = readScript(file, script, {});
    const Reading small = readScript(file, script, {smallChunk, false});
    const Reading characters = readScript(file, script, {VelmoraStreamingSQLReader::defaultChunkSize, true});
    VELMORA_FUZZ_REQUIRE(small.entries == whole.entries && small.error == whole.error);
    VELMORA_FUZZ_REQUIRE(characters.entries == whole.entries && characters.error == whole.error);
    return 0;
}
