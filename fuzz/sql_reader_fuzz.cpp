// The streaming statement reader on any file. The first byte picks a chunk size of 1 to 16
// bytes (its low four bits) and the session's reading of quoted text (bit 4: no backslash
// escapes; bit 5: ANSI quotes); the rest is the file. It is read four ways, which must agree
// statement for statement and fail with the same message: with the full chunk, with the small
// chunk (so that chunk ends fall inside characters, CR LF pairs and delimiters), byte by byte,
// the plain reading of the rules that the fast scan must match, and following the session, told
// the same reading each time it waits for it, which must change nothing.

#include "fuzz_guard.h"
#include "fuzz_input.h"
#include "sql_script_support.h"

using namespace velmora;
using namespace velmora::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t first = input.byte();
    const std::size_t smallChunk = 1 + first % 16;
    const VelmoraStreamingSQLReader::Quoting quoting{(first & 0x10) == 0, (first & 0x20) != 0};
    const std::size_t fullChunk = VelmoraStreamingSQLReader::defaultChunkSize;
    const std::string_view script = asText(input.rest());
    const MemoryFile file(script);

    const Reading whole = readScript(file, script, {fullChunk, false, quoting});
    const Reading small = readScript(file, script, {smallChunk, false, quoting});
    const Reading plain = readScript(file, script, {fullChunk, true, quoting});
    const Reading following = readScript(file, script, {smallChunk, false, std::nullopt}, quoting);
    VELMORA_FUZZ_REQUIRE(small.entries == whole.entries && small.error == whole.error);
    VELMORA_FUZZ_REQUIRE(plain.entries == whole.entries && plain.error == whole.error);
    VELMORA_FUZZ_REQUIRE(following.entries == whole.entries && following.error == whole.error);
    return 0;
}
