#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// `text` as a string literal of the dump: quoted as quoteStringLiteral() does, for the dump's own
// SQL mode, with a NUL written as \0 and a carriage return as \r, which that mode reads as the
// same characters. The mariadb client reads a dump as lines of text: it refuses a raw NUL and
// drops a raw carriage return before a line feed.
std::string literal(std::string_view text);

// The SQL mode the dump is written for and restores under. Without NO_BACKSLASH_ESCAPES, since
// the values' escapes are backslashes; with NO_AUTO_VALUE_ON_ZERO, so that a 0 in an
// AUTO_INCREMENT column stays 0; and lenient otherwise, so that every value the source holds
// (a zero date, say) goes back in. The export reads its source under the same mode.
inline constexpr std::string_view sqlMode = "NO_AUTO_VALUE_ON_ZERO";
// The time zone TIMESTAMP values are written in and read back in, whatever the two servers' own.
inline constexpr std::string_view timeZone = "+00:00";

// "-- Velmora native export", the database, the time in UTC ("2025-03-04 17:05:09 +0000"),
// "SET NAMES utf8mb4;", the session settings the dump is written for (sqlMode, timeZone, and
// foreign key checks off, so that a table may come before the table it refers to) and an empty
// line. The settings are the importing session's own and end with it.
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

// Whole blocks of the sections after the tables.
//
// Views may use each other and stored functions whatever their names, so every view first gets a
// stand-in: a view of its columns that uses nothing (SELECT 1 AS `a`, …). The real views follow
// the stand-ins and the routines; each replaces its own stand-in, and every view it uses exists
// by then, as a stand-in or for real. A view whose columns the catalogue cannot list gets none.
std::string viewStandIn(std::string_view database, std::string_view view, const std::vector<std::string> &columns,
                        bool drop);
std::string viewBlock(std::string_view database, std::string_view view, std::string_view create);

// Routines and triggers are created under the SQL mode they were made with (`mode`, as SHOW CREATE
// gives it), which decides how their bodies read, and the dump's own mode is set again after
// them. The body ends on a line before the delimiter, so that a comment at its end cannot hide
// the delimiter, and the delimiter is one the block does not contain. `kind` is "PROCEDURE" or
// "FUNCTION".
//
// SHOW CREATE writes a routine's comment with backslash escapes whatever the routine's mode, so
// under NO_BACKSLASH_ESCAPES its CREATE text restores another comment (a\b is written 'a\\b',
// which that mode reads as a\\b; a line break as \n): the block of such a routine ends by
// setting its `comment`, as information_schema holds it, again under the dump's own mode, as a
// literal().
std::string routineBlock(std::string_view database, std::string_view kind, std::string_view routine,
                         std::string_view create, std::string_view mode, std::string_view comment, bool drop);
std::string triggerBlock(std::string_view database, std::string_view trigger, std::string_view create,
                         std::string_view mode, bool drop);
// "$$", or more dollar signs while `text` holds them.
std::string delimiterFor(std::string_view text);

} // namespace SqlDumpText
} // namespace velmora
