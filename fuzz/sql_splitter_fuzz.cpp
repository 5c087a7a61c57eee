// The whole-text statement splitter on any text: every failure is one of its four messages and
// every statement is sound. Where the splitter's rules and the streaming reader's coincide (no
// DELIMITER keyword, no carriage return, no byte order mark, well-formed UTF-8) both must find
// the same statements, and the same unclosed quote or comment.

#include "fuzz_guard.h"
#include "sql_script_support.h"

#include "transfer/import/velmora_sql_import_parser.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/utf8.h"

#include <algorithm>
#include <cctype>
#include <exception>

using namespace velmora;
using namespace velmora::fuzz;

namespace {

bool rulesCoincide(std::string_view text)
{
    if (!isValidUtf8(asBytes(text)) || text.find('\r') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF"))
        return false;
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("lim") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> statements;
    std::string error;
    try {
        statements = VelmoraSQLImportParser::parse(text);
    } catch (const VelmoraTransferError &failure) {
        error = failure.message;
        if (error != "DELIMITER directive encountered inside an unfinished statement"
            && error != "Invalid DELIMITER directive"
            && error != "SQL file ends inside a quoted string or block comment"
            && error != "SQL file ends without resetting DELIMITER to ;")
            fail("an undefined splitter error", error);
    } catch (const std::exception &failure) {
        fail("an exception other than VelmoraTransferError escaped", failure.what());
    } catch (...) {
        fail("something that is not a std::exception was thrown");
    }
    for (const std::string &statement : statements) requireSoundStatement(statement);

    if (!rulesCoincide(text)) return 0;
    const MemoryFile file(text);
    const Reading reading = readScript(file, text, {});
    VELMORA_FUZZ_REQUIRE(reading.error.empty() == error.empty());
    if (!error.empty()) return 0;
    VELMORA_FUZZ_REQUIRE(reading.entries.size() == statements.size());
    for (std::size_t i = 0; i < statements.size(); ++i) VELMORA_FUZZ_REQUIRE(reading.entries[i].sql == statements[i]);
    return 0;
}
