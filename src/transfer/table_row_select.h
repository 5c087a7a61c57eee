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
};

// The unique key that orders the rows: its name and its columns in key order.
struct OrderKey {
    std::string name;
    std::vector<std::string> columns;
};

// The catalogue statements; names reach them only as quoted literals.
std::string engineQuery(std::string_view database, std::string_view table);
std::string columnsQuery(std::string_view database, std::string_view table);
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
// QUOTE().
std::string valueExpression(const Column &column);
// Every column name quoted, joined by ", ".
std::string columnList(const std::vector<Column> &columns);

// The first unique key, in the rows' order, that has columns, none of them nullable and none of
// them an expression; none when there is no such key. Rows with fewer than two cells are skipped.
std::optional<OrderKey> chooseOrderKey(const ResultRows &uniqueKeyRows, const std::set<std::string> &nullable);

// SELECT CONCAT('(', CONCAT_WS(',', <values>), ')') FROM `db`.`t` [ORDER BY <key columns>].
std::string rowSelect(std::string_view database, std::string_view table, const std::vector<Column> &columns,
                      const std::optional<OrderKey> &key);

// A decimal 64-bit signed integer with an optional sign and nothing else.
std::optional<std::int64_t> parseCount(std::string_view text);

} // namespace TableRowSelect
} // namespace velmora
