#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmora {

class DatabaseModel;
class MainView;

// The rows of the schema tree, as an item model so that the view only ever lays out and paints
// what is on screen, however many databases and tables there are:
//
//   database                      (one per name of the model's `databases`)
//     Tables                      children: the database's tables once loaded, else one
//       table …                   "Load Tables" row
//     Views, Stored Procedures, Functions   (never open, no children)
//
// It keeps a snapshot of the database names and of each database's table list and updates only
// the part of the tree that changed, so a table load in one database leaves every other row, and
// the view's open nodes, alone. Whether a node is open, the default schema and the highlighted
// table are read from the main view at the time of asking.
class SchemaTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum class Kind { schema, tablesFolder, fixedFolder, table, loadTables };

    enum Role {
        KindRole = Qt::UserRole + 1, // int(Kind)
        DatabaseRole,                // the database the row belongs to
        TableRole,                   // a table row's table name
        OpenRole,                    // a schema node or "Tables" folder is open
        EmphasisRole,                // the default schema, or the highlighted table
    };

    // Rows under every database node, in this order.
    static constexpr int tablesFolderRow = 0;
    static constexpr int childRowCount = 4;

    SchemaTreeModel(MainView &view, DatabaseModel &model, QObject *parent = nullptr);

    // The key of a table row: database and table name joined by a full stop. Names that hold
    // full stops can share a key (x.y + z and x + y.z); both rows then highlight together.
    static QString tableKey(const QString &database, const QString &table);

    static Kind kind(const QModelIndex &index);
    const QStringList &databaseNames() const { return databases_; }
    // Index of the database's node, or an invalid index when it is not listed.
    QModelIndex schemaIndex(const QString &database) const;
    QModelIndex tablesFolderIndex(const QString &database) const;
    // The row of a listed table, or of the "Load Tables" button (invalid when not shown).
    QModelIndex tableIndex(const QString &database, const QString &table) const;
    QModelIndex loadTablesIndex(const QString &database) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void reloadDatabases();
    void reloadTables();
    std::optional<QStringList> tablesOf(const QString &database) const;
    int databaseRow(const QModelIndex &index) const;

    MainView &view_;
    DatabaseModel &model_;
    QStringList databases_;
    // Per database row; none while its tables are not loaded.
    std::vector<std::optional<QStringList>> tables_;
};

} // namespace velmora
