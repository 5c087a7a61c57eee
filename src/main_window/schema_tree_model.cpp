/*
 * Presents the connection's databases as a three-level item model with no node objects. Each
 * index's internal id packs its database row and its depth, and parent(), rowCount() and data()
 * rebuild everything else from those two numbers. The model keeps snapshots of the database names
 * and of each database's table list, which is nullopt while not loaded. A databasesChanged signal
 * from the database model resets the whole model, while schemaTablesChanged removes and reinserts
 * only the folders whose list differs. Open state and emphasis are read live from the main view
 * and the database model inside data(), so repainting is enough to show them.
 */
#include "main_window/schema_tree_model.h"

#include "main_window/main_view.h"
#include "model/database_model.h"
#include "widgets/plain_tool_tip.h"

namespace velmora {
namespace {

// An index carries its depth and the row of the database it belongs to, which is all that is
// needed to find its parent: depth 0 is a database node, 1 a row under it, 2 a row under its
// "Tables" folder.
constexpr quintptr kDepthBits = 2;

quintptr pack(int databaseRow, int depth)
{
    // Example: database row 3 at depth 2 packs to (3 << 2) | 2 = 14.
    return (quintptr(databaseRow) << kDepthBits) | quintptr(depth);
}

int depthOf(const QModelIndex &index)
{
    // The low two bits, masked with 3, hold the depth.
    return int(index.internalId() & ((quintptr(1) << kDepthBits) - 1));
}

int databaseRowOf(const QModelIndex &index)
{
    return int(index.internalId() >> kDepthBits);
}

// data() indexes this array with the folder's row minus one.
const char *const kFixedFolders[] = {
    QT_TRANSLATE_NOOP("velmora::SchemaTreeModel", "Views"),
    QT_TRANSLATE_NOOP("velmora::SchemaTreeModel", "Stored Procedures"),
    QT_TRANSLATE_NOOP("velmora::SchemaTreeModel", "Functions"),
};

} // namespace

SchemaTreeModel::SchemaTreeModel(MainView &view, DatabaseModel &model, QObject *parent)
    : QAbstractItemModel(parent), view_(view), model_(model)
{
    // A snapshot; the model is not updated until one of the two signals below arrives.
    databases_ = model_.databases();
    tables_.reserve(std::size_t(databases_.size()));
    for (const QString &name : std::as_const(databases_)) tables_.push_back(tablesOf(name));

    connect(&model_, &DatabaseModel::databasesChanged, this, &SchemaTreeModel::reloadDatabases);
    connect(&model_, &DatabaseModel::schemaTablesChanged, this, &SchemaTreeModel::reloadTables);
}

QString SchemaTreeModel::tableKey(const QString &database, const QString &table)
{
    return database + QLatin1Char('.') + table;
}

SchemaTreeModel::Kind SchemaTreeModel::kind(const QModelIndex &index)
{
    // The kind comes through KindRole, so this works on any index of this model.
    return Kind(index.data(KindRole).toInt());
}

std::optional<QStringList> SchemaTreeModel::tablesOf(const QString &database) const
{
    // An entry, even an empty list, means loaded.
    const auto found = model_.schemaTables().constFind(database);
    if (found == model_.schemaTables().cend()) return std::nullopt;
    return *found;
}

void SchemaTreeModel::reloadDatabases()
{
    beginResetModel();
    databases_ = model_.databases();
    tables_.clear();
    tables_.reserve(std::size_t(databases_.size()));
    for (const QString &name : std::as_const(databases_)) tables_.push_back(tablesOf(name));
    endResetModel();
}

void SchemaTreeModel::reloadTables()
{
    // The model replaces the whole map on every load; only the folders whose list differs are
    // touched. Unchanged lists are shared with the snapshot, so comparing them costs nothing.
    for (int row = 0; row < databases_.size(); ++row) {
        std::optional<QStringList> fresh = tablesOf(databases_.at(row));
        std::optional<QStringList> &held = tables_[std::size_t(row)];
        // A nullopt list and an empty list compare unequal, so a database that loads with no
        // tables still replaces its Load Tables row.
        if (fresh == held) continue;
        const QModelIndex folder = index(tablesFolderRow, 0, index(row, 0));
        // Counted before the snapshot changes, so an unloaded folder reports its single Load
        // Tables row.
        const int oldCount = rowCount(folder);
        if (oldCount > 0) {
            beginRemoveRows(folder, 0, oldCount - 1);
            // Nothing is shown under the folder while it is empty between the two steps.
            held = QStringList();
            endRemoveRows();
        }
        // Example: an unloaded folder that loads 3 tables has 1 row removed and then 3 inserted; a
        // loaded list that comes back empty gets nothing inserted.
        const int newCount = fresh ? int(fresh->size()) : 1;
        if (newCount > 0) {
            beginInsertRows(folder, 0, newCount - 1);
            held = std::move(fresh);
            endInsertRows();
        } else {
            held = std::move(fresh);
        }
    }
}

int SchemaTreeModel::databaseRow(const QModelIndex &index) const
{
    const int row = databaseRowOf(index);
    // Returns -1 for an id whose database row is out of range, which can happen after the list
    // shrinks.
    return row >= 0 && row < databases_.size() ? row : -1;
}

QModelIndex SchemaTreeModel::schemaIndex(const QString &database) const
{
    const int row = int(databases_.indexOf(database));
    return row < 0 ? QModelIndex() : index(row, 0);
}

QModelIndex SchemaTreeModel::tablesFolderIndex(const QString &database) const
{
    const QModelIndex schema = schemaIndex(database);
    return schema.isValid() ? index(tablesFolderRow, 0, schema) : QModelIndex();
}

QModelIndex SchemaTreeModel::tableIndex(const QString &database, const QString &table) const
{
    const QModelIndex schema = schemaIndex(database);
    if (!schema.isValid()) return {};
    const std::optional<QStringList> &tables = tables_[std::size_t(schema.row())];
    if (!tables) return {};
    const int row = int(tables->indexOf(table));
    // Returns an empty index when the tables are not loaded or the table is not in the list.
    return row < 0 ? QModelIndex() : index(row, 0, index(tablesFolderRow, 0, schema));
}

QModelIndex SchemaTreeModel::loadTablesIndex(const QString &database) const
{
    const QModelIndex schema = schemaIndex(database);
    // A Load Tables row exists only while the tables are not loaded.
    if (!schema.isValid() || tables_[std::size_t(schema.row())]) return {};
    return index(0, 0, index(tablesFolderRow, 0, schema));
}

QModelIndex SchemaTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Rows are checked against the parent's rowCount, so this never makes an index past the end.
    if (column != 0 || row < 0 || row >= rowCount(parent)) return {};
    if (!parent.isValid()) return createIndex(row, 0, pack(row, 0));
    const int database = databaseRow(parent);
    if (database < 0) return {};
    switch (depthOf(parent)) {
    // The children of a node and of its folders keep the node's database row; only the depth
    // changes.
    case 0: return createIndex(row, 0, pack(database, 1));
    case 1: return createIndex(row, 0, pack(database, 2));
    default: return {};
    }
}

QModelIndex SchemaTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid()) return {};
    const int database = databaseRow(child);
    if (database < 0) return {};
    switch (depthOf(child)) {
    case 1: return createIndex(database, 0, pack(database, 0));
    // A depth-2 row always sits under the Tables folder, because no other folder has children.
    case 2: return createIndex(tablesFolderRow, 0, pack(database, 1));
    default: return {};
    }
}

int SchemaTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) return int(databases_.size());
    if (parent.column() != 0) return 0;
    const int database = databaseRow(parent);
    if (database < 0) return 0;
    switch (depthOf(parent)) {
    case 0: return childRowCount;
    case 1: {
        // Only the Tables folder has children; fixed folders are always empty.
        if (parent.row() != tablesFolderRow) return 0;
        const std::optional<QStringList> &tables = tables_[std::size_t(database)];
        return tables ? int(tables->size()) : 1; // the "Load Tables" row
    }
    default: return 0;
    }
}

int SchemaTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

Qt::ItemFlags SchemaTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    switch (kind(index)) {
    case Kind::schema:
    case Kind::tablesFolder: return Qt::ItemIsEnabled;
    // Fixed folders, tables and the Load Tables row are marked as never having children, so the
    // view does not ask.
    default: return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }
}

QVariant SchemaTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) return {};
    const int row = databaseRow(index);
    if (row < 0) return {};
    const QString &database = databases_.at(row);
    const int depth = depthOf(index);

    Kind rowKind = Kind::schema;
    QString table;
    if (depth == 1) {
        rowKind = index.row() == tablesFolderRow ? Kind::tablesFolder : Kind::fixedFolder;
    } else if (depth == 2) {
        const std::optional<QStringList> &tables = tables_[std::size_t(row)];
        // A row past the end of the list, or a list that is not loaded, is the Load Tables row.
        if (tables && index.row() < tables->size()) {
            rowKind = Kind::table;
            table = tables->at(index.row());
        } else {
            rowKind = Kind::loadTables;
        }
    }

    switch (role) {
    case KindRole: return int(rowKind);
    case DatabaseRole: return database;
    case TableRole: return rowKind == Kind::table ? QVariant(table) : QVariant();
    case OpenRole:
        if (rowKind == Kind::schema) return view_.expandedSchemas().contains(database);
        if (rowKind == Kind::tablesFolder) return view_.expandedTableFolders().contains(database);
        return false;
    case EmphasisRole:
        // The default-schema emphasis follows the database model's selected database, not the main
        // view.
        if (rowKind == Kind::schema) return database == model_.selectedDatabase();
        if (rowKind == Kind::table) return view_.selectedTableName() == tableKey(database, table);
        return false;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (rowKind) {
        case Kind::schema: return database;
        case Kind::tablesFolder: return tr("Tables");
        case Kind::fixedFolder: return tr(kFixedFolders[index.row() - 1]);
        case Kind::table: return table;
        case Kind::loadTables: return tr("Load Tables");
        }
        return {};
    case Qt::ToolTipRole:
        // Long names are cut on screen; the whole name is one hover away.
        if (rowKind == Kind::schema) return plainToolTip(database);
        if (rowKind == Kind::table) return plainToolTip(table);
        return {};
    default: return {};
    }
}

} // namespace velmora
