#include "widgets/result_grid_model.h"

#include "model/utf8_qstring.h"

#include <algorithm>

namespace velmora {
namespace {

// The byte length of the first `characters` characters of UTF-8 text; none when the text is no
// longer than that. Only the bytes up to the cut are looked at.
std::optional<std::size_t> prefixBytes(std::string_view utf8, std::size_t characters)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue; // inside a character
        if (seen == characters) return i;
        ++seen;
    }
    return std::nullopt;
}

} // namespace

bool ResultGridModel::setContent(const QueryResult &result, RowSlice rows)
{
    // A slice past its list or its result would read memory that is not there.
    const std::size_t limit = rows.order ? rows.order->size() : result.rows.size();
    rows.end = std::min(rows.end, limit);
    rows.begin = std::min(rows.begin, rows.end);

    if (result.columns != result_.columns) {
        beginResetModel();
        result_ = result;
        rows_ = std::move(rows);
        endResetModel();
        return true;
    }

    const int before = rowCount();
    const int after = int(rows.size());
    if (after < before) {
        beginRemoveRows(QModelIndex(), after, before - 1);
        result_ = result;
        rows_ = std::move(rows);
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows(QModelIndex(), before, after - 1);
        result_ = result;
        rows_ = std::move(rows);
        endInsertRows();
    } else {
        result_ = result;
        rows_ = std::move(rows);
    }
    // The rows that stayed show other cells now.
    const int kept = std::min(before, after);
    if (kept > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(kept - 1, columnCount() - 1), {Qt::DisplayRole});
    return false;
}

std::optional<std::size_t> ResultGridModel::resultRow(int row) const
{
    if (row < 0 || std::size_t(row) >= rows_.size()) return std::nullopt;
    const std::size_t index = rows_.rowAt(std::size_t(row));
    if (index >= result_.rows.size()) return std::nullopt;
    return index;
}

std::string_view ResultGridModel::cell(int row, int column) const
{
    const std::optional<std::size_t> index = resultRow(row);
    if (!index || column < 0 || std::size_t(column) >= result_.columns.size()) return {};
    // A short row shows empty cells past its end; a long row's extra cells have no column.
    return result_.rows[*index][std::size_t(column)];
}

QString ResultGridModel::cellText(int row, int column) const
{
    return utf8QString(cell(row, column));
}

QString ResultGridModel::displayText(int row, int column) const
{
    const std::string_view text = cell(row, column);
    const std::optional<std::size_t> cut = prefixBytes(text, displayedCharacters);
    if (!cut) return utf8QString(text);
    return utf8QString(text.substr(0, *cut)) + QChar(0x2026);
}

int ResultGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int ResultGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(result_.columns.size());
}

QVariant ResultGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return QVariant();
    return displayText(index.row(), index.column());
}

QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || std::size_t(section) >= result_.columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) return QString::fromStdString(result_.columns[std::size_t(section)]);
    if (role == Qt::UserRole) return columnIdentifier(section);
    return QVariant();
}

Qt::ItemFlags ResultGridModel::flags(const QModelIndex &index) const
{
    // Read-only: cells can be selected, never edited or dragged.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QString ResultGridModel::columnIdentifier(int column)
{
    return QStringLiteral("column_%1").arg(column);
}

} // namespace velmora
