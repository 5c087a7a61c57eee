#include "model/result_csv.h"

#include "model/atomic_file_writer.h"
#include "model/utf8_qstring.h"

#include <QCoreApplication>

#include <optional>

namespace velmora::ResultCSV {
namespace {

void appendField(std::string &out, std::string_view value)
{
    out.push_back('"');
    for (char c : value) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

template <typename Values>
void appendRecord(std::string &out, const Values &values)
{
    bool first = true;
    for (const std::string_view value : values) {
        if (!first) out.push_back(',');
        first = false;
        appendField(out, value);
    }
    out += "\r\n";
}

// The file is UTF-8 text, and a value that arrived as other bytes holds U+FFFD in their place:
// writing it would change the value without a word. The first such value among the rows, in
// their order, names its column and its row as the grid numbers it.
std::optional<QString> firstValueNotUtf8(const QueryResult &result, const std::vector<std::uint32_t> &rows)
{
    if (result.repairedCells.empty()) return std::nullopt;
    std::size_t shown = 0;
    for (const std::uint32_t index : rows) {
        if (index >= result.rows.size()) continue;
        ++shown;
        const std::optional<std::size_t> column = result.repairedCells.firstColumn(index);
        if (!column) continue;
        const QString name = *column < result.columns.size() ? utf8QString(result.columns[*column])
                                                             : QString::number(*column + 1);
        return QCoreApplication::translate("ResultCSV", "Column %1, row %2: the value is not valid UTF-8")
            .arg(name, QString::number(shown));
    }
    return std::nullopt;
}

} // namespace

std::string csvField(std::string_view value)
{
    std::string out;
    appendField(out, value);
    return out;
}

std::string csvRecord(const std::vector<std::string> &values)
{
    std::string out;
    appendRecord(out, values);
    return out;
}

std::string csvRecord(const ResultRow &row)
{
    std::string out;
    appendRecord(out, row);
    return out;
}

WriteResult write(const QString &path, const QueryResult &result, const std::vector<std::uint32_t> &rows)
{
    // Refused before the file is touched: the old one stays as it was.
    if (const std::optional<QString> refused = firstValueNotUtf8(result, rows)) return WriteResult::failure(*refused);
    AtomicFileWriter file(path, QStringLiteral(".csv.tmp"));
    if (!file.open()) return file.result();
    std::string record = "\xEF\xBB\xBF";
    appendRecord(record, result.columns);
    if (!file.write(record)) return file.result();
    // One record at a time through one buffer: the file is never held whole in memory.
    for (const std::uint32_t index : rows) {
        if (index >= result.rows.size()) continue; // not a row of this result
        record.clear();
        appendRecord(record, result.rows[index]);
        if (!file.write(record)) return file.result();
    }
    return file.commit();
}

} // namespace velmora::ResultCSV
