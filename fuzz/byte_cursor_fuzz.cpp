// ByteCursor's readers in an order the input chooses: [payload length][payload][program], where
// each program byte picks a reader (and, for take and for a new cursor, the next byte its count
// or starting offset), at most 64 steps. Whatever the order, a reader either returns exactly the
// bytes the encoding says and moves on by their width, or fails with one of its errors without
// running backwards.

#include "fuzz_input.h"
#include "fuzz_guard.h"

#include "wire/byte_cursor.h"
#include "wire/utf8.h"

#include <cstring>

using namespace velmora;
using namespace velmora::fuzz;

namespace {

// The width of the length-encoded integer whose first byte is `first`.
std::int64_t lenIntWidth(std::uint8_t first)
{
    switch (first) {
    case 0xFC: return 3;
    case 0xFD: return 4;
    case 0xFE: return 9;
    default: return 1;
    }
}

bool sameBytes(ByteView a, ByteView b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::size_t length = input.byte();
    const ByteView taken = input.take(length);
    // A heap block of exactly the payload's size, so a read past it is an AddressSanitizer report.
    const Bytes payload(taken.begin(), taken.end());
    const ByteView bytes(payload);
    const auto total = static_cast<std::int64_t>(bytes.size());

    ByteCursor cursor(bytes);
    // A parser makes a few dozen reads per packet; longer programs only repeat themselves slower.
    for (int step = 0; step < 64 && !input.atEnd(); ++step) {
        const std::uint8_t op = input.byte();
        const std::int64_t before = cursor.offset();
        // Where a read starts: a reader looks at bytes only from its offset on.
        const auto at = [&](std::int64_t i) { return bytes[static_cast<std::size_t>(i)]; };
        bool ok = true;
        switch (op % 9) {
        case 0: {
            const auto count = static_cast<std::int8_t>(input.byte()); // negative counts as well
            ok = runGuarded(WireOperation::CursorRead, [&] {
                const ByteView out = cursor.take(count);
                VELMORA_FUZZ_REQUIRE(count >= 0 && before + count <= total);
                VELMORA_FUZZ_REQUIRE(sameBytes(out, bytes.subspan(static_cast<std::size_t>(before), out.size())));
                VELMORA_FUZZ_REQUIRE(static_cast<std::int64_t>(out.size()) == count);
                VELMORA_FUZZ_REQUIRE(cursor.offset() == before + count);
            });
            break;
        }
        case 1:
            ok = runGuarded(WireOperation::CursorRead, [&] {
                const std::uint8_t value = cursor.u8();
                VELMORA_FUZZ_REQUIRE(cursor.offset() == before + 1 && value == at(before));
            });
            break;
        case 2:
            ok = runGuarded(WireOperation::CursorRead, [&] {
                const std::int64_t value = cursor.u16();
                VELMORA_FUZZ_REQUIRE(cursor.offset() == before + 2);
                VELMORA_FUZZ_REQUIRE(value == (at(before) | at(before + 1) << 8));
            });
            break;
        case 3:
            ok = runGuarded(WireOperation::CursorRead, [&] {
                const std::int64_t value = cursor.u32();
                VELMORA_FUZZ_REQUIRE(cursor.offset() == before + 4);
                VELMORA_FUZZ_REQUIRE(value == (std::int64_t(at(before)) | std::int64_t(at(before + 1)) << 8 |
                                               std::int64_t(at(before + 2)) << 16 |
                                               std::int64_t(at(before + 3)) << 24));
            });
            break;
        case 4:
            ok = runGuarded(WireOperation::CursorRead, [&] {
                const std::string text = cursor.nulString();
                const std::int64_t end = cursor.offset() - 1; // the terminating 0x00
                VELMORA_FUZZ_REQUIRE(end >= before && end < total && at(end) == 0);
                for (std::int64_t i = before; i < end; ++i) VELMORA_FUZZ_REQUIRE(at(i) != 0);
                VELMORA_FUZZ_REQUIRE(isValidUtf8(asBytes(text)));
                VELMORA_FUZZ_REQUIRE(text.find('\0') == std::string::npos);
            });
            break;
        case 5:
            ok = runGuarded(WireOperation::CursorRead, [&] {
                const std::optional<std::int64_t> value = cursor.lenInt();
                VELMORA_FUZZ_REQUIRE(cursor.offset() == before + lenIntWidth(at(before)));
                VELMORA_FUZZ_REQUIRE(value.has_value() != (at(before) == 0xFB));
                VELMORA_FUZZ_REQUIRE(!value || *value >= 0);
            });
            break;
        case 6:
        case 7:
            ok = runGuarded(WireOperation::CursorRead, [&] {
                const bool decoded = op % 9 == 6;
                std::optional<ByteView> raw;
                std::optional<std::string> text;
                if (decoded) {
                    text = cursor.lenString();
                } else {
                    raw = cursor.lenBytes();
                }
                const std::int64_t width = lenIntWidth(at(before));
                VELMORA_FUZZ_REQUIRE((decoded ? text.has_value() : raw.has_value()) != (at(before) == 0xFB));
                if (at(before) == 0xFB) {
                    VELMORA_FUZZ_REQUIRE(cursor.offset() == before + 1);
                    return;
                }
                const std::int64_t start = before + width;
                const std::int64_t end = cursor.offset();
                VELMORA_FUZZ_REQUIRE(start <= end && end <= total);
                const ByteView cell = bytes.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
                if (decoded) {
                    VELMORA_FUZZ_REQUIRE(isValidUtf8(asBytes(*text)));
                    if (isValidUtf8(cell)) VELMORA_FUZZ_REQUIRE(sameBytes(asBytes(*text), cell));
                } else {
                    VELMORA_FUZZ_REQUIRE(raw->data() == cell.data() && raw->size() == cell.size());
                }
            });
            break;
        case 8: {
            // A cursor may start anywhere up to a little past the end; reading there must fail.
            const std::int64_t offset = input.byte() % (total + 4);
            cursor = ByteCursor(bytes, offset);
            VELMORA_FUZZ_REQUIRE(cursor.offset() == offset);
            break;
        }
        }
        const std::int64_t after = cursor.offset();
        if (!ok) VELMORA_FUZZ_REQUIRE(after >= before && after <= std::max(before, total));
        VELMORA_FUZZ_REQUIRE(after >= 0);
        VELMORA_FUZZ_REQUIRE(cursor.remaining() == static_cast<std::size_t>(after >= total ? 0 : total - after));
        VELMORA_FUZZ_REQUIRE(cursor.atEnd() == (cursor.remaining() == 0));
    }
    return 0;
}
