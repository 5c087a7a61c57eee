#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The lines of an SQL dump other than the server's own CREATE texts and row tuples: the header,
// the comment lines that open each block and the DROP lines. Every function returns the exact
// bytes to append, line feeds included.
//
// Statements name objects unqualified, so that a dump restores into whichever database it is
// imported into; only the comment lines carry the source database, for the reader.
namespace SqlDumpText {

// `text` made safe for the rest of a "--" comment line: nothing in it can end the line or hide
// what follows. A backslash becomes \\, line feed \n, carriage return \r and tab \t; every other
// control character (U+0000 to U+001F, U+007F, U+0080 to U+009F) and the line and paragraph
// separators U+2028 and U+2029 become \u{X} with X the code point in upper-case hexadecimal
// without leading zeros (\u{85}, \u{2028}); a byte that is not part of well-formed UTF-8 becomes
// \x{HH}. All other text stays as it is.
std::string commentText(std::string_view text);

// "`db`.`name`": the qualified name the comment lines show.
std::string qualifiedName(std::string_view database, std::string_view name);

// "-- Velmora native export", the database, the time in UTC ("2025-03-04 17:05:09 +0000"),
// "SET NAMES utf8mb4;" and an empty line.
std::string header(std::string_view database, std::time_t generated);

// The opening line of a table block, after an empty line.
std::string tableComment(std::string_view database, std::string_view table);
std::string dropTable(std::string_view table);
// The server's CREATE text as a statement of its own.
std::string statement(std::string_view create);
// Names the unique key whose order the rows follow, or "server scan" without one.
std::string snapshotComment(std::int64_t rows, const std::optional<std::string> &orderKey);
// "INSERT INTO `t` (<columns>) VALUES ": what precedes each row's tuple.
std::string insertPrefix(std::string_view table, std::string_view columnList);
inline constexpr std::string_view insertSuffix = ";\n";

// Whole blocks of the sections after the tables. `kind` is "PROCEDURE" or "FUNCTION".
std::string viewBlock(std::string_view database, std::string_view view, std::string_view create, bool drop);
std::string routineBlock(std::string_view database, std::string_view kind, std::string_view routine,
                         std::string_view create, bool drop);
std::string triggerBlock(std::string_view database, std::string_view trigger, std::string_view create, bool drop);

} // namespace SqlDumpText
} // namespace velmora
