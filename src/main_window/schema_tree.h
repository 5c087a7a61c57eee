#pragma once

#include <QString>
#include <QTreeView>

#include <optional>

class QMenu;

namespace velmora {

class DatabaseModel;
class MainView;
class SchemaTreeModel;

// The navigator's schema list: one node per database of the selected connection, each with a
// "Tables" folder (its tables, loaded the first time the node or folder opens) and the fixed
// "Views", "Stored Procedures" and "Functions" folders.
//
// Which nodes are open, the highlighted table and the schema editor's target are the main view's
// fields; the tree writes them and follows them, so it keeps no state of its own. A click and a
// double click on the same row both arrive (the click first), as everywhere on this desktop.
class SchemaTree : public QTreeView {
    Q_OBJECT

public:
    // Row heights and leading indents, in pixels.
    static constexpr int schemaRowHeight = 25;
    static constexpr int schemaSpacing = 2;
    static constexpr int folderRowHeight = 24;
    static constexpr int tableRowHeight = 23;
    static constexpr int loadTablesRowHeight = 24;
    static constexpr int schemaIndent = 10;
    static constexpr int folderIndent = 28;
    static constexpr int tableIndent = 49;
    static constexpr int loadTablesIndent = 66;

    SchemaTree(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

    SchemaTreeModel *schemaModel() const { return schemaModel_; }

    // What a click, a double click and the context menus do (also reachable from the keyboard:
    // Space clicks the current row, Return double-clicks it, the menu key opens its menu).
    void toggleSchema(const QString &database);
    void openSchema(const QString &database);
    void toggleTablesFolder(const QString &database);
    void setDefaultSchema(const QString &database);
    void refreshTables(const QString &database);
    void createTable(const QString &database);
    void highlightTable(const QString &database, const QString &table);
    void selectFirstRows(const QString &database, const QString &table);
    void editTableSchema(const QString &database, const QString &table);

    void clickRow(const QModelIndex &index);
    void doubleClickRow(const QModelIndex &index);
    // The context menu of a row, parented to the tree; null for rows that have none.
    QMenu *contextMenu(const QModelIndex &index);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void syncExpansion();
    void openNode(const QString &database);
    void loadUnlessLoaded(const QString &database);

    MainView &view_;
    DatabaseModel &model_;
    SchemaTreeModel *schemaModel_ = nullptr;
    // The database whose tables the last click started loading. The double click that follows
    // that click finds them not loaded yet and would ask a second time.
    std::optional<QString> loadStartedByClick_;
};

} // namespace velmora
