#pragma once

#include "wire/query_result.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What the export asks the server about one table before streaming its rows, and the one SELECT
// that streams them: each row comes back as the finished VALUES tuple, rendered by the server,
// so the client only copies bytes.
namespace TableRowSelect {

struct Column {
    std::string name;
    std::string dataType; // information_schema's DATA_TYPE as the server wrote it
    std::string charset;  // CHARACTER_SET_NAME; empty for a type without one
    std::optional<std::int64_t> maxBytes; // CHARACTER_OCTET_LENGTH, when the type has one
    bool generated = false; // a VIRTUAL or STORED generated column: the server computes it
};

// What one row of the dump may take: the import sends each INSERT as one protocol packet, which
// holds at most 16,777,213 bytes of SQL (the command byte and the packet limit of 16 MiB less
// one), and a row of the stream must fit one packet as well.
inline constexpr std::int64_t maxStatementBytes = 0xFFFFFF - 2;

// The unique key that orders the rows: its name and its columns in key order.
struct OrderKey {
    std::string name;
    std::vector<std::string> columns;
};

// The catalogue statements; names reach them only as quoted literals.
std::string engineQuery(std::string_view database, std::string_view table);
// Rows: name, data type, character set, octet length, and "1" for a generated column or "0".
std::string columnsQuery(std::string_view database, std::string_view table);
// One column of a columnsQuery() row; none for a row without name and type.
std::optional<Column> columnOf(const ResultRow &row);
// Rows: index name, column name, position in the key, and "1" when the part is an expression
// (its column name is then NULL) or "0".
std::string uniqueKeysQuery(std::string_view database, std::string_view table);
std::string nullableColumnsQuery(std::string_view database, std::string_view table);
std::string countQuery(std::string_view database, std::string_view table);

// Whether values of the type are written as hexadecimal: the binary strings, the blobs, bit and
// the spatial types, whose values only survive as their exact bytes. Any letter case.
bool writtenAsHex(std::string_view dataType);

// The expression that renders one column's value as SQL text: NULL as the bare word, hexadecimal
// types as 0x… (or '' for an empty value, since 0x alone is no literal), everything else through
// QUOTE(), converted to utf8mb4 first when the column has another character set (so that columns
// of two character sets can be joined, and the dump is UTF-8 whatever the table holds), and a
// FLOAT as the DOUBLE it widens to (QUOTE() of a FLOAT keeps six digits, which lose its value).
// QUOTE() leaves carriage returns as they are: the dump writes them as \r (see the data step).
std::string valueExpression(const Column &column);
// Every column name quoted, joined by ", ".
std::string columnList(const std::vector<Column> &columns);

// The first unique key, in the rows' order, that has columns, none of them nullable and none of
// them an expression; none when there is no such key. Rows with fewer than two cells are skipped.
std::optional<OrderKey> chooseOrderKey(const ResultRows &uniqueKeyRows, const std::set<std::string> &nullable);

// SELECT CONCAT('(', <value>, ',', <value>, …, ')') FROM `db`.`t` [ORDER BY <key columns>]. A value
// the server cannot render (its text would pass max_allowed_packet) makes the whole row NULL
// rather than vanish from it, so a row never comes back short of a value.
std::string rowSelect(std::string_view database, std::string_view table, const std::vector<Column> &columns,
                      const std::optional<OrderKey> &key);

// Whether some row of such columns might take more than `limit` bytes of SQL, judged by their
// declared sizes alone. Only such tables can fail for a value too large.
bool rowMayExceed(const std::vector<Column> &columns, std::int64_t limit);

// What the rows of the table take as SQL: one row with the server's max_allowed_packet, the
// largest rendered value of each column, and the largest rendered row. Run after a stream failed
// for a row too large, to say which column it was.
std::string renderedSizeQuery(std::string_view database, std::string_view table, const std::vector<Column> &columns);

// Which value of a row as rowSelect() renders it holds the byte at `offset`, counted from 0. The
// values are NULL, 0x… or QUOTE()'s literals, which escape every apostrophe with a backslash, so a
// comma outside a literal is always one between two values.
std::size_t valueIndexAt(std::string_view tuple, std::size_t offset);

// For a stream that ended on a warning: one row with a cell per column converted to utf8mb4, in
// column order, "1" when a value of that column lost a character in the conversion (the server
// writes '?' in its place) and "0" otherwise. None when no column is converted.
std::optional<std::string> lossyConversionQuery(std::string_view database, std::string_view table,
                                                const std::vector<Column> &columns);
// The first column lossyConversionQuery()'s row marks; none when it marks none.
std::optional<std::string> lossyColumn(const std::vector<Column> &columns, const QueryResult &marks);

// The export's message for a row that cannot go into the dump, from renderedSizeQuery()'s result:
// it names the table, the column and the limit. None when the sizes show no row over the limit.
// `prefixBytes` is the length of the INSERT text before the row's values.
std::optional<std::string> oversizeMessage(std::string_view table, const std::vector<Column> &columns,
                                           std::size_t prefixBytes, const QueryResult &sizes);

} // namespace TableRowSelect
} // namespace velmora
