#include "transfer/export/table_row_select.h"

#include "model/strict_number.h"
#include "wire/ascii_case.h"
#include "wire/sql_quoting.h"

#include <algorithm>
#include <array>
#include <map>

namespace velmora::TableRowSelect {
namespace {

std::string whereTable(std::string_view database, std::string_view table)
{
    return "WHERE TABLE_SCHEMA = " + quoteStringLiteral(database) + "\n  AND TABLE_NAME = " + quoteStringLiteral(table);
}

bool convertedToUtf8mb4(const Column &column)
{
    return !column.charset.empty() && !equalsIgnoringAsciiCase(column.charset, "utf8mb4")
           && !equalsIgnoringAsciiCase(column.charset, "binary");
}

// The text QUOTE() renders for the column. A FLOAT goes through DOUBLE: the server writes a FLOAT
// with six significant digits, which need not read back as the same value, while a DOUBLE's text
// does, and a FLOAT widens to DOUBLE exactly. The product with the approximate literal 1e0 is a
// DOUBLE on every server, whose text keeps every digit whatever decimals the column declares (a
// literal with an exponent has none fixed), and times one changes no value, -0 included;
// CAST(… AS DOUBLE) would do the same, but MySQL 8.0 takes it only from 8.0.17.
std::string textOf(const Column &column)
{
    const std::string c = quoteIdentifier(column.name);
    if (equalsIgnoringAsciiCase(column.dataType, "float")) return c + " * 1e0";
    if (convertedToUtf8mb4(column)) return "CONVERT(" + c + " USING utf8mb4)";
    return c;
}

// The most bytes one value of the column can take as SQL, from its declared type; none when the
// type sets no bound the catalogue shows.
std::optional<std::int64_t> renderedBound(const Column &column)
{
    const std::string type = asciiLowered(column.dataType);
    if (type == "bit") return 2 + 2 * 8;
    if (writtenAsHex(type)) {
        if (!column.maxBytes) return std::nullopt; // the spatial types
        return 2 + 2 * *column.maxBytes;
    }
    if (column.maxBytes) {
        // Every byte may need an escape, and a byte of another character set may take up to
        // three in utf8mb4.
        const std::int64_t growth = convertedToUtf8mb4(column) ? 3 : 1;
        return 2 + 2 * growth * *column.maxBytes;
    }
    if (type == "json") return std::nullopt;
    return 100; // numbers, dates and times: the longest is a DECIMAL's 67 characters
}

// The exact length of the column's rendered value, as an SQL expression.
std::string renderedSize(const Column &column)
{
    const std::string c = quoteIdentifier(column.name);
    if (writtenAsHex(column.dataType))
        return "IF(" + c + " IS NULL, 4, IF(OCTET_LENGTH(" + c + ") = 0, 2, 2 * OCTET_LENGTH(" + c + ") + 2))";
    // QUOTE() adds two apostrophes and a backslash before each backslash, apostrophe, NUL and
    // Control-Z, and the dump one before each carriage return: twice the text's length, less its
    // length without those characters.
    const std::string text = textOf(column);
    const std::string v = convertedToUtf8mb4(column) ? text : "CONVERT(" + text + " USING utf8mb4)";
    return "IF(" + c + " IS NULL, 4, 2 + 2 * OCTET_LENGTH(" + v
           + ") - OCTET_LENGTH(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(" + v
           + ", '\\\\', ''), '''', ''), CHAR(0 USING utf8mb4), ''), CHAR(26 USING utf8mb4), ''), "
             "CHAR(13 USING utf8mb4), '')))";
}

} // namespace

std::string engineQuery(std::string_view database, std::string_view table)
{
    // MariaDB gives a table WITH SYSTEM VERSIONING a type of its own; it holds rows like any other.
    return "SELECT ENGINE FROM information_schema.TABLES\n" + whereTable(database, table)
           + "\n  AND TABLE_TYPE IN ('BASE TABLE', 'SYSTEM VERSIONED')";
}

std::string columnsQuery(std::string_view database, std::string_view table)
{
    // EXTRA also says DEFAULT_GENERATED for a default that is an expression; such a column takes
    // values like any other, so only the two kinds of generated column count.
    return "SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_SET_NAME, CHARACTER_OCTET_LENGTH,\n"
           "       EXTRA LIKE '%VIRTUAL GENERATED%' OR EXTRA LIKE '%STORED GENERATED%'\n"
           "FROM information_schema.COLUMNS\nWHERE TABLE_SCHEMA = "
           + quoteStringLiteral(database) + " AND TABLE_NAME = " + quoteStringLiteral(table)
           + "\nORDER BY ORDINAL_POSITION";
}

std::optional<Column> columnOf(const ResultRow &row)
{
    if (row.size() < 2) return std::nullopt;
    Column column{std::string(row[0]), std::string(row[1]), {}, std::nullopt, false};
    // A type without a character set or a length has SQL NULL there, which arrives as that word.
    if (row.size() > 2 && row[2] != "NULL") column.charset = std::string(row[2]);
    if (row.size() > 3) column.maxBytes = StrictNumber::signedInteger(row[3]);
    column.generated = row.size() > 4 && row[4] == "1";
    return column;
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
    return "SELECT COUNT(*) FROM " + quoteQualifiedName(database, table);
}

bool writtenAsHex(std::string_view dataType)
{
    // MySQL 8 calls the collection type geomcollection, MariaDB geometrycollection.
    static constexpr std::array<std::string_view, 16> types = {
        "binary",         "varbinary",  "tinyblob",        "blob",         "mediumblob",
        "longblob",       "bit",        "geometry",        "point",        "linestring",
        "polygon",        "multipoint", "multilinestring", "multipolygon", "geometrycollection",
        "geomcollection",
    };
    const std::string type = asciiLowered(dataType);
    return std::find(types.begin(), types.end(), type) != types.end();
}

std::string valueExpression(const Column &column)
{
    const std::string c = quoteIdentifier(column.name);
    if (writtenAsHex(column.dataType))
        return "IF(" + c + " IS NULL, 'NULL', IF(OCTET_LENGTH(" + c + ") = 0, '''''', CONCAT('0x', HEX(" + c + "))))";
    return "IF(" + c + " IS NULL, 'NULL', QUOTE(" + textOf(column) + "))";
}

std::string columnList(const std::vector<Column> &columns)
{
    std::string out;
    for (const Column &column : columns) {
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
    // CONCAT rather than CONCAT_WS: CONCAT_WS skips a NULL, and a value the server fails to
    // render is NULL, so the row would come back one value short.
    std::string out = "SELECT CONCAT('('";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        out += i > 0 ? ", ',', " : ", ";
        out += valueExpression(columns[i]);
    }
    out += ", ')') FROM " + quoteQualifiedName(database, table);
    if (key) {
        out += " ORDER BY ";
        for (std::size_t i = 0; i < key->columns.size(); ++i) {
            if (i > 0) out += ", ";
            out += quoteIdentifier(key->columns[i]);
        }
    }
    return out;
}

bool rowMayExceed(const std::vector<Column> &columns, std::int64_t limit)
{
    std::int64_t total = 2 + std::int64_t(columns.size());
    for (const Column &column : columns) {
        const std::optional<std::int64_t> bound = renderedBound(column);
        if (!bound) return true;
        total += *bound;
        if (total > limit) return true;
    }
    return false;
}

std::string renderedSizeQuery(std::string_view database, std::string_view table, const std::vector<Column> &columns)
{
    std::string out = "SELECT @@max_allowed_packet";
    std::string row = "2";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string size = renderedSize(columns[i]);
        out += ", MAX(" + size + ")";
        row += (i > 0 ? " + 1 + " : " + ") + size;
    }
    return out + ", MAX(" + row + ") FROM " + quoteQualifiedName(database, table);
}

std::optional<std::string> oversizeMessage(std::string_view table, const std::vector<Column> &columns,
                                           std::size_t prefixBytes, const QueryResult &sizes)
{
    if (columns.empty() || sizes.rows.empty() || sizes.rows[0].size() < columns.size() + 2) return std::nullopt;
    const ResultRow cells = sizes.rows[0];
    const std::optional<std::int64_t> packet = StrictNumber::signedInteger(cells[0]);
    const std::optional<std::int64_t> largestRow = StrictNumber::signedInteger(cells[columns.size() + 1]);
    if (!packet || !largestRow) return std::nullopt;
    std::size_t widest = 0;
    std::int64_t widestBytes = -1;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::optional<std::int64_t> bytes = StrictNumber::signedInteger(cells[i + 1]);
        if (bytes && *bytes > widestBytes) {
            widest = i;
            widestBytes = *bytes;
        }
    }
    const std::int64_t statementLimit = maxStatementBytes - std::int64_t(prefixBytes);
    const bool serverLimits = *packet < statementLimit;
    const std::int64_t limit = serverLimits ? *packet : statementLimit;
    const std::string bound = " bytes a row may take ("
                              + std::string(serverLimits ? "the server's max_allowed_packet"
                                                         : "each INSERT of the dump must stay under 16 MiB")
                              + ")";
    const std::string &column = columns[widest].name;
    if (widestBytes > limit)
        return "Table " + std::string(table) + ": a value of column " + column + " takes "
               + std::to_string(widestBytes) + " bytes in the dump, more than the " + std::to_string(limit) + bound
               + ". Backup discarded.";
    if (*largestRow > limit)
        return "Table " + std::string(table) + ": a row takes " + std::to_string(*largestRow)
               + " bytes in the dump, more than the " + std::to_string(limit) + bound
               + "; its largest value is in column " + column + ". Backup discarded.";
    return std::nullopt;
}

std::size_t valueIndexAt(std::string_view tuple, std::size_t offset)
{
    std::size_t index = 0;
    bool quoted = false;
    for (std::size_t at = 0; at < tuple.size() && at < offset; ++at) {
        const char c = tuple[at];
        if (quoted) {
            if (c == '\\')
                ++at;
            else if (c == '\'')
                quoted = false;
        } else if (c == '\'') {
            quoted = true;
        } else if (c == ',') {
            ++index;
        }
    }
    return index;
}

std::optional<std::string> lossyConversionQuery(std::string_view database, std::string_view table,
                                                const std::vector<Column> &columns)
{
    std::string marks;
    for (const Column &column : columns) {
        if (!convertedToUtf8mb4(column)) continue;
        const std::string c = quoteIdentifier(column.name);
        // A conversion keeps the number of characters and puts '?' for one it cannot convert.
        marks += std::string(marks.empty() ? "" : ", ") + "IFNULL(MAX(CHAR_LENGTH(REPLACE(CONVERT(" + c
                 + " USING utf8mb4), '?', '')) < CHAR_LENGTH(REPLACE(" + c + ", '?', ''))), 0)";
    }
    if (marks.empty()) return std::nullopt;
    return "SELECT " + marks + " FROM " + quoteQualifiedName(database, table);
}

std::optional<std::string> lossyColumn(const std::vector<Column> &columns, const QueryResult &marks)
{
    if (marks.rows.empty()) return std::nullopt;
    const ResultRow cells = marks.rows[0];
    std::size_t cell = 0;
    for (const Column &column : columns) {
        if (!convertedToUtf8mb4(column)) continue;
        if (cell >= cells.size()) break;
        if (cells[cell++] == "1") return column.name;
    }
    return std::nullopt;
}

} // namespace velmora::TableRowSelect
