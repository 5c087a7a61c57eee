/*
 * Builds the SQL that the export sends for one table. The catalogue queries against
 * information_schema pass names only as string literals, the count uses COUNT(*), and one SELECT
 * has the server render each row as a finished VALUES tuple. chooseOrderKey picks an ordering key
 * from the rows of uniqueKeysQuery and the set from nullableColumnsQuery, and rowSelect orders by
 * that key when there is one. parseCount reads the count's cell.
 */
#include "transfer/table_row_select.h"

#include "wire/ascii_case.h"
#include "wire/sql_quoting.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

namespace velmora::TableRowSelect {
namespace {

std::string qualified(std::string_view database, std::string_view table)
{
    return quoteIdentifier(database) + "." + quoteIdentifier(table);
}

std::string whereTable(std::string_view database, std::string_view table)
{
    return "WHERE TABLE_SCHEMA = " + quoteStringLiteral(database) + "\n  AND TABLE_NAME = " + quoteStringLiteral(table);
}

} // namespace

std::string engineQuery(std::string_view database, std::string_view table)
{
    // Views are filtered out, so for them no row comes back.
    return "SELECT ENGINE FROM information_schema.TABLES\n" + whereTable(database, table)
           + "\n  AND TABLE_TYPE = 'BASE TABLE'";
}

std::string columnsQuery(std::string_view database, std::string_view table)
{
    return "SELECT COLUMN_NAME, DATA_TYPE\nFROM information_schema.COLUMNS\nWHERE TABLE_SCHEMA = "
           + quoteStringLiteral(database) + " AND TABLE_NAME = " + quoteStringLiteral(table)
           + "\nORDER BY ORDINAL_POSITION";
}

std::string uniqueKeysQuery(std::string_view database, std::string_view table)
{
    // A key part over an expression has no column name; the last cell tells it from a column
    // that is really called NULL, since the cell arrives as that same text.
    return "SELECT INDEX_NAME, COLUMN_NAME, SEQ_IN_INDEX, COLUMN_NAME IS NULL\nFROM information_schema.STATISTICS\n"
           + whereTable(database, table)
           + "\n  AND NON_UNIQUE = 0\nORDER BY CASE WHEN INDEX_NAME = 'PRIMARY' THEN 0 ELSE 1 END,\n"
             "         INDEX_NAME, SEQ_IN_INDEX";
}

std::string nullableColumnsQuery(std::string_view database, std::string_view table)
{
    return "SELECT COLUMN_NAME\nFROM information_schema.COLUMNS\n" + whereTable(database, table)
           + "\n  AND IS_NULLABLE = 'YES'";
}

std::string countQuery(std::string_view database, std::string_view table)
{
    return "SELECT COUNT(*) FROM " + qualified(database, table);
}

bool writtenAsHex(std::string_view dataType)
{
    static constexpr std::array<std::string_view, 15> types = {
        "binary",   "varbinary",  "tinyblob",        "blob",         "mediumblob",
        "longblob", "bit",        "geometry",        "point",        "linestring",
        "polygon",  "multipoint", "multilinestring", "multipolygon", "geometrycollection",
    };
    // Matching on the lower-cased type lets "VARBINARY" match "varbinary".
    const std::string type = asciiLowered(dataType);
    return std::find(types.begin(), types.end(), type) != types.end();
}

std::string valueExpression(const Column &column)
{
    const std::string c = quoteIdentifier(column.name);
    if (writtenAsHex(column.dataType))
        return "IF(" + c + " IS NULL, 'NULL', IF(OCTET_LENGTH(" + c + ") = 0, '''''', CONCAT('0x', HEX(" + c + "))))";
    // CONCAT_WS skips NULL arguments, so NULL is turned into the text NULL here. That keeps one
    // slot per column in the tuple.
    return "IF(" + c + " IS NULL, 'NULL', QUOTE(" + c + "))";
}

std::string columnList(const std::vector<Column> &columns)
{
    std::string out;
    for (const Column &column : columns) {
        // An empty vector gives an empty string.
        if (!out.empty()) out += ", ";
        out += quoteIdentifier(column.name);
    }
    return out;
}

std::optional<OrderKey> chooseOrderKey(const ResultRows &uniqueKeyRows, const std::set<std::string> &nullable)
{
    struct Key {
        std::vector<std::string> columns;
        bool usable = true;
    };
    std::vector<std::string> order;
    std::map<std::string, Key> keys;
    // Rows are grouped by index name, and `order` records first appearance so the catalogue's
    // ordering decides. An expression part or a nullable column marks the whole key as unusable.
    // Example: u1(a, b) with b nullable is skipped and u2(c) is chosen.
    for (const ResultRow row : uniqueKeyRows) {
        if (row.size() < 2) continue;
        auto [at, added] = keys.try_emplace(std::string(row[0]));
        if (added) order.emplace_back(row[0]);
        Key &key = at->second;
        const bool expression = row.size() >= 4 && row[3] == "1";
        if (expression || nullable.count(std::string(row[1])) != 0) key.usable = false;
        key.columns.emplace_back(row[1]);
    }
    for (const std::string &name : order) {
        const Key &key = keys.at(name);
        if (key.usable && !key.columns.empty()) return OrderKey{name, key.columns};
    }
    return std::nullopt;
}

std::string rowSelect(std::string_view database, std::string_view table, const std::vector<Column> &columns,
                      const std::optional<OrderKey> &key)
{
    std::string out = "SELECT CONCAT('(', CONCAT_WS(',', ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += ", ";
        out += valueExpression(columns[i]);
    }
    out += "), ')') FROM " + qualified(database, table);
    // Without a key no ORDER BY is added, and the rows come in the server's scan order.
    if (key) {
        out += " ORDER BY ";
        for (std::size_t i = 0; i < key->columns.size(); ++i) {
            if (i > 0) out += ", ";
            out += quoteIdentifier(key->columns[i]);
        }
    }
    return out;
}

std::optional<std::int64_t> parseCount(std::string_view text)
{
    std::size_t at = 0;
    bool negative = false;
    // The sign is checked apart from the digits because from_chars accepts no '+'. Only a '-' is
    // put back, so "+42" gives 42.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    const std::string_view digits = text.substr(at);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    const auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    // Overflow gives result_out_of_range and so none, as do "", "-" and "12a".
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) return std::nullopt;
    return value;
}

} // namespace velmora::TableRowSelect
