/*
 * Builds the dump's text around the server's own CREATE texts and row tuples. Every name in a
 * comment line passes through commentText(), and every string value through literal(), which is
 * quoteStringLiteral() plus NUL and carriage-return escapes. Routine and trigger blocks share
 * storedProgram(). It switches to the object's own SQL mode and to a delimiter the block lacks. It
 * then restores the dump's sqlMode, so later statements read as the header set them.
 */
#include "transfer/export/sql_dump_text.h"

#include "wire/sql_mode.h"
#include "wire/sql_quoting.h"
#include "wire/utf8.h"

#include <cstdio>

namespace velmora::SqlDumpText {
namespace {

// Writes value in upper-case hexadecimal without leading zeros, so 0x85 appends "85" and 0x2028
// appends "2028".
void appendHex(std::string &out, unsigned value)
{
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%X", value);
    out.append(digits, std::size_t(length));
}

bool breaksOrHides(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Gives an empty line, then "-- <word> <qualified name>" and a line feed. The quoted name passes
// through commentText(), so a line feed inside an identifier cannot end the comment and start a
// statement.
std::string comment(std::string_view word, std::string_view database, std::string_view name)
{
    std::string out = "\n-- ";
    out += word;
    out += ' ';
    out += commentText(quoteQualifiedName(database, name));
    out += '\n';
    return out;
}

} // namespace

std::string commentText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        // Printable ASCII is copied without decoding. Only the backslash is doubled, so a literal
        // \n in a name stays distinct from an escaped line feed.
        if (byte >= 0x20 && byte < 0x7F) {
            if (byte == '\\') out += '\\';
            out += char(byte);
            ++at;
            continue;
        }
        const Utf8CodePoint point = decodeUtf8CodePoint(asBytes(text.substr(at)));
        const std::string_view encoded = text.substr(at, point.length);
        // U+FFFD decoded from any bytes other than its own encoding EF BF BD marks malformed
        // input. In that case each byte the decoder consumed is written as \x{HH}, while a genuine
        // U+FFFD is kept as text.
        if (point.value == 0xFFFD && encoded != "\xEF\xBF\xBD") {
            for (char c : encoded) {
                out += "\\x{";
                appendHex(out, static_cast<unsigned char>(c));
                out += '}';
            }
        } else if (point.value == '\n') {
            out += "\\n";
        } else if (point.value == '\r') {
            out += "\\r";
        } else if (point.value == '\t') {
            out += "\\t";
        } else if (breaksOrHides(point.value)) {
            out += "\\u{";
            appendHex(out, unsigned(point.value));
            out += '}';
        } else {
            out += encoded;
        }
        at += point.length;
    }
    return out;
}

std::string literal(std::string_view text)
{
    // quoteStringLiteral() leaves every byte but a backslash and an apostrophe as it is.
    const std::string quoted = quoteStringLiteral(text);
    std::string out;
    out.reserve(quoted.size());
    // Only NUL and CR are rewritten here; every other byte, line feed included, stays raw inside
    // the quoted literal.
    for (char c : quoted) {
        if (c == '\0')
            out += "\\0";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string header(std::string_view database, std::time_t generated)
{
    std::tm utc{};
    gmtime_r(&generated, &utc);
    char when[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions; gmtime_r gives UTC, so the
    // offset is always +0000.
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d +0000", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string out = "-- Velmora native export\n-- Database: ";
    out += commentText(database);
    out += "\n-- Generated: ";
    out += when;
    out += "\nSET NAMES utf8mb4;\n";
    out += "SET SESSION sql_mode = " + literal(sqlMode) + ";\n";
    out += "SET SESSION time_zone = " + literal(timeZone) + ";\n";
    out += "SET SESSION foreign_key_checks = 0;\n\n";
    return out;
}

std::string tableComment(std::string_view database, std::string_view table)
{
    return comment("Table", database, table);
}

std::string dropTable(std::string_view table)
{
    return "DROP TABLE IF EXISTS " + quoteIdentifier(table) + ";\n";
}

std::string statement(std::string_view create)
{
    std::string out(create);
    out += ";\n";
    return out;
}

std::string snapshotComment(std::int64_t rows, const std::optional<std::string> &orderKey)
{
    return "-- Streamed snapshot: " + std::to_string(rows)
           + " rows; order: " + (orderKey ? commentText(*orderKey) : std::string("server scan")) + "\n";
}

std::string insertPrefix(std::string_view table, std::string_view columnList)
{
    std::string out = "INSERT INTO " + quoteIdentifier(table) + " (";
    out += columnList;
    out += ") VALUES ";
    return out;
}

std::string viewStandIn(std::string_view database, std::string_view view, const std::vector<std::string> &columns,
                        bool drop)
{
    if (columns.empty()) return {};
    std::string out = comment("Stand-in for view", database, view);
    if (drop) out += "DROP VIEW IF EXISTS " + quoteIdentifier(view) + ";\n";
    out += "CREATE VIEW " + quoteIdentifier(view) + " AS SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += ", ";
        out += "1 AS " + quoteIdentifier(columns[i]);
    }
    out += ";\n";
    return out;
}

std::string viewBlock(std::string_view database, std::string_view view, std::string_view create)
{
    // Always dropped first: what stands under the name is the dump's own stand-in.
    std::string out = comment("View", database, view);
    out += "DROP VIEW IF EXISTS " + quoteIdentifier(view) + ";\n";
    out += statement(create);
    return out;
}

std::string delimiterFor(std::string_view text)
{
    // Lengthens the run until text no longer contains it: text holding "$$$" fails "$$" and "$$$"
    // and gets "$$$$".
    std::string delimiter = "$$";
    while (text.find(delimiter) != std::string_view::npos) delimiter += '$';
    return delimiter;
}

namespace {

// The body of a routine or trigger block, after its comment line.
std::string storedProgram(std::string_view dropStatement, std::string_view create, std::string_view mode, bool drop)
{
    // The delimiter is chosen over the DROP statement and the CREATE text together, since both are
    // written between the DELIMITER lines.
    const std::string delimiter = delimiterFor(std::string(dropStatement) + "\n" + std::string(create));
    std::string out = "SET SESSION sql_mode = " + literal(mode) + ";\n";
    out += "DELIMITER " + delimiter + "\n";
    if (drop) {
        out += dropStatement;
        out += delimiter + "\n";
    }
    out += create;
    out += "\n" + delimiter + "\nDELIMITER ;\n";
    // Restores the dump's own mode, which the next block and any ALTER after this one rely on.
    out += "SET SESSION sql_mode = " + literal(sqlMode) + ";\n";
    return out;
}

} // namespace

std::string routineBlock(std::string_view database, std::string_view kind, std::string_view routine,
                         std::string_view create, std::string_view mode, std::string_view routineComment, bool drop)
{
    const std::string dropStatement = "DROP " + std::string(kind) + " IF EXISTS " + quoteIdentifier(routine);
    std::string out = comment(kind, database, routine) + storedProgram(dropStatement, create, mode, drop);
    // Emitted after storedProgram() has restored sqlMode, so literal()'s backslash escapes read as
    // written. It is added even when drop is false.
    if (!routineComment.empty() && sqlModeHolds(mode, "NO_BACKSLASH_ESCAPES"))
        out += "ALTER " + std::string(kind) + " " + quoteIdentifier(routine) + " COMMENT " + literal(routineComment)
               + ";\n";
    return out;
}

std::string triggerBlock(std::string_view database, std::string_view trigger, std::string_view create,
                         std::string_view mode, bool drop)
{
    const std::string dropStatement = "DROP TRIGGER IF EXISTS " + quoteIdentifier(trigger);
    return comment("Trigger", database, trigger) + storedProgram(dropStatement, create, mode, drop);
}

} // namespace velmora::SqlDumpText
