/*
 * Shows the navigator's schema tree as a QTreeView over SchemaTreeModel, painted entirely by a
 * local delegate that gives each row kind its own height, indent, chevron and icon. The view never
 * expands anything itself. Clicks, double clicks and keys call actions that write the main view's
 * expanded-schema and expanded-folder sets, and syncExpansion copies those sets back onto the view
 * whenever they change or the model resets. Tables are loaded from the database model the first
 * time a node or its Tables folder opens, and loadStartedByClick_ stops the double click that
 * follows a click from requesting them twice.
 */
#include "main_window/schema_tree.h"

#include "main_window/main_view.h"
#include "main_window/schema_tree_model.h"
#include "model/database_model.h"
#include "widgets/colour_scheme.h"
#include "widgets/row_context_menu.h"
#include "widgets/symbol_icons.h"

#include <QHeaderView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

namespace velmora {
namespace {

using Kind = SchemaTreeModel::Kind;

// Cell widths and the gap between cells, in pixels: a chevron cell is 13 wide, an icon cell 17,
// and each cell is followed by a 5 px gap.
constexpr int kChevronColumn = 13;
constexpr int kIconColumn = 17;
constexpr int kSpacing = 5;
constexpr int kChevronSize = 10;
constexpr int kFolderIconSize = 13;
constexpr int kTableIconSize = 11;

QColor systemGray()
{
    // A fixed grey, not taken from the palette, so table icons look the same in every scheme.
    return QColor(142, 142, 147);
}

// The secondary colour as an opaque one: the bundled symbols are drawn in a solid tint.
QColor opaqueSecondary(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    // 55% text and 45% base per channel; with black text on a white base each channel is
    // round(0*0.55 + 255*0.45) = 115, giving (115, 115, 115).
    const auto mix = [](int a, int b) { return qRound(a * 0.55 + b * 0.45); };
    return QColor(mix(text.red(), base.red()), mix(text.green(), base.green()), mix(text.blue(), base.blue()));
}

// Paints every row itself: rows of different kinds have their own heights and indents, which the
// tree's uniform indentation cannot give. Nothing here keeps row state; it all comes from the
// model's roles at paint time.
class SchemaTreeDelegate : public QStyledItemDelegate {
public:
    // The icons are tinted once from the palette given here; a later palette change does not
    // recolour them.
    SchemaTreeDelegate(const QPalette &palette, QObject *parent) : QStyledItemDelegate(parent)
    {
        const QColor secondary = opaqueSecondary(palette);
        chevronDown_ = SymbolIcons::bundledIcon(QStringLiteral("chevron.down"), secondary);
        chevronRight_ = SymbolIcons::bundledIcon(QStringLiteral("chevron.right"), secondary);
        schema_ = SymbolIcons::bundledIcon(QStringLiteral("cylinder.split.1x2"), systemBlue());
        folder_ = SymbolIcons::bundledIcon(QStringLiteral("folder"), secondary);
        table_ = SymbolIcons::bundledIcon(QStringLiteral("tablecells"), systemGray());
        highlightedTable_ = SymbolIcons::bundledIcon(QStringLiteral("tablecells"), systemBlue());
        nameFont_ = uiFont(12);
        defaultSchemaFont_ = uiFont(12, QFont::DemiBold);
        buttonFont_ = uiFont(11);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        switch (SchemaTreeModel::kind(index)) {
        // Only the height matters; the width just carries the indent, because the single column
        // stretches across the tree. A schema row is 25 + 2 = 27 px tall, and the extra 2 px are
        // the gap between nodes.
        case Kind::schema: return QSize(SchemaTree::schemaIndent, SchemaTree::schemaRowHeight + SchemaTree::schemaSpacing);
        case Kind::tablesFolder:
        case Kind::fixedFolder: return QSize(SchemaTree::folderIndent, SchemaTree::folderRowHeight);
        case Kind::table: return QSize(SchemaTree::tableIndent, SchemaTree::tableRowHeight);
        case Kind::loadTables: return QSize(SchemaTree::loadTablesIndent, SchemaTree::loadTablesRowHeight);
        }
        // Reached only for a kind value outside the enum.
        return QSize(0, SchemaTree::folderRowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Kind kind = SchemaTreeModel::kind(index);
        const bool open = index.data(SchemaTreeModel::OpenRole).toBool();
        const bool emphasis = index.data(SchemaTreeModel::EmphasisRole).toBool();
        const QString text = index.data(Qt::DisplayRole).toString();

        painter->save();
        QRect row = option.rect;
        // Trims 1 px from the top and from the bottom, so the 25 px content stays centred in the
        // 27 px row.
        if (kind == Kind::schema) row.adjust(0, SchemaTree::schemaSpacing / 2, 0, -SchemaTree::schemaSpacing / 2);
        if (kind == Kind::table && emphasis) {
            QColor fill = systemBlue();
            fill.setAlphaF(0.14f);
            // The highlight fills the whole untrimmed row.
            painter->fillRect(option.rect, fill);
        }

        // Each column() call returns a cell at x and moves x past it and the gap. On a schema row,
        // x starts at the indent 10: the chevron cell spans 10 to 23, the icon cell starts at 28
        // and the text at 50. On a folder row (indent 28) the text starts at 68, and on a table
        // row (indent 49, icon only) at 71.
        int x = row.left();
        const auto column = [&](int width) {
            const QRect cell(x, row.top(), width, row.height());
            x += width + kSpacing;
            return cell;
        };
        const auto drawIcon = [&](const QIcon &icon, const QRect &cell, int size) {
            // Centres a square icon in its cell; a 10 px chevron in a 13 px cell is offset by (13
            // - 10) / 2 = 1.
            const QRect target(cell.left() + (cell.width() - size) / 2, cell.top() + (cell.height() - size) / 2, size,
                               size);
            icon.paint(painter, target);
        };

        switch (kind) {
        case Kind::schema:
            x += SchemaTree::schemaIndent;
            drawIcon(open ? chevronDown_ : chevronRight_, column(kChevronColumn), kChevronSize);
            drawIcon(schema_, column(kIconColumn), kFolderIconSize);
            drawText(painter, option, row, x, text, emphasis ? defaultSchemaFont_ : nameFont_, Qt::ElideRight);
            break;
        case Kind::tablesFolder:
        case Kind::fixedFolder:
            x += SchemaTree::folderIndent;
            // Fixed folders never open, so they always show the closed chevron.
            drawIcon(kind == Kind::tablesFolder && open ? chevronDown_ : chevronRight_, column(kChevronColumn),
                     kChevronSize);
            drawIcon(folder_, column(kIconColumn), kFolderIconSize);
            drawText(painter, option, row, x, text, nameFont_, Qt::ElideRight);
            break;
        case Kind::table:
            x += SchemaTree::tableIndent;
            // Table rows have no chevron, only the icon cell, which turns blue when the table is
            // highlighted.
            drawIcon(emphasis ? highlightedTable_ : table_, column(kIconColumn), kTableIconSize);
            drawText(painter, option, row, x, text, nameFont_, Qt::ElideMiddle);
            break;
        case Kind::loadTables: {
            // A borderless button: its title in the accent colour.
            x += SchemaTree::loadTablesIndent;
            painter->setFont(buttonFont_);
            painter->setPen(systemBlue());
            // The width is clamped to 0 when the indent reaches past the row's right edge.
            const QRect area(x, row.top(), qMax(0, row.right() - x), row.height());
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              QFontMetrics(buttonFont_).elidedText(text, Qt::ElideRight, area.width()));
            break;
        }
        }
        painter->restore();
    }

private:
    static void drawText(QPainter *painter, const QStyleOptionViewItem &option, const QRect &row, int x,
                         const QString &text, const QFont &font, Qt::TextElideMode elide)
    {
        const QRect area(x, row.top(), qMax(0, row.right() - x), row.height());
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Text));
        // One line: a name with a line break in it still takes one row.
        QString line = text;
        // Line breaks become a return-arrow symbol, so the text still fits the single-line layout.
        line.replace(QLatin1Char('\n'), QChar(0x21B5));
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(line, elide, area.width()));
    }

    QIcon chevronDown_;
    QIcon chevronRight_;
    QIcon schema_;
    QIcon folder_;
    QIcon table_;
    QIcon highlightedTable_;
    QFont nameFont_;
    QFont defaultSchemaFont_;
    QFont buttonFont_;
};

} // namespace

SchemaTree::SchemaTree(MainView &view, DatabaseModel &model, QWidget *parent)
    : QTreeView(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("schemaTree"));
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true);
    // The one column fills the tree's width, which is the width the delegate elides against.
    header()->setStretchLastSection(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The rows draw their own chevrons and indents; opening and closing go through the main
    // view's fields, never through the tree's own gestures.
    setRootIsDecorated(false);
    // Zero indentation, because the delegate paints every indent itself.
    setIndentation(0);
    // The user cannot expand rows through the view; syncExpansion's setExpanded calls still do.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // Nothing is selectable; a highlighted table or the default schema is shown through
    // EmphasisRole instead.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(false);
    setMouseTracking(false);
    // The navigator's colour shows through.
    QPalette shade = palette();
    // Base takes the Window colour, so the tree's background matches the window's.
    shade.setColor(QPalette::Base, shade.color(QPalette::Window));
    setPalette(shade);
    viewport()->setAutoFillBackground(false);
    setViewportMargins(0, 8, 0, 8);

    schemaModel_ = new SchemaTreeModel(view_, model_, this);
    setModel(schemaModel_);
    // The delegate reads the palette after Base was changed, and tints its icons from it.
    setItemDelegate(new SchemaTreeDelegate(palette(), this));

    connect(this, &QAbstractItemView::clicked, this, &SchemaTree::clickRow);
    connect(this, &QAbstractItemView::doubleClicked, this, &SchemaTree::doubleClickRow);

    // Open nodes follow the two sets; a new database list or table list lays the rows out again.
    connect(&view_, &MainView::expandedSchemasChanged, this, &SchemaTree::syncExpansion);
    connect(&view_, &MainView::expandedTableFoldersChanged, this, &SchemaTree::syncExpansion);
    // A model reset drops the view's expanded state, so the sets are applied again.
    connect(schemaModel_, &QAbstractItemModel::modelReset, this, &SchemaTree::syncExpansion);
    // A highlight change alters no rows, so a repaint is enough: the delegate reads EmphasisRole
    // at paint time.
    const auto repaint = [this] { viewport()->update(); };
    connect(&view_, &MainView::selectedTableNameChanged, this, repaint);
    connect(&model_, &DatabaseModel::selectedDatabaseChanged, this, repaint);
    syncExpansion();
}

void SchemaTree::syncExpansion()
{
    const QSet<QString> &schemas = view_.expandedSchemas();
    const QSet<QString> &folders = view_.expandedTableFolders();
    const QStringList &names = schemaModel_->databaseNames();
    for (int row = 0; row < names.size(); ++row) {
        const QModelIndex schema = schemaModel_->index(row, 0);
        const QModelIndex folder = schemaModel_->index(SchemaTreeModel::tablesFolderRow, 0, schema);
        // The folder is set before its node, the same order openNode uses.
        setExpanded(folder, folders.contains(names.at(row)));
        setExpanded(schema, schemas.contains(names.at(row)));
    }
    viewport()->update();
}

// --- actions ---------------------------------------------------------------------------------

void SchemaTree::loadUnlessLoaded(const QString &database)
{
    // Any entry in the map, even an empty list, counts as loaded.
    if (!model_.schemaTables().contains(database)) model_.loadTables(database);
}

void SchemaTree::toggleSchema(const QString &database)
{
    QSet<QString> schemas = view_.expandedSchemas();
    // remove() returns true only if the node was open, so this branch closes it and the other one
    // opens it.
    if (schemas.remove(database)) {
        // Closing leaves the folder's entry alone; opening always opens the folder again.
        view_.setExpandedSchemas(schemas);
        return;
    }
    openNode(database);
    loadUnlessLoaded(database);
}

void SchemaTree::openSchema(const QString &database)
{
    // Unlike toggleSchema, this also makes the database the selected one, and it only ever opens
    // the node.
    model_.setSelectedDatabase(database);
    openNode(database);
    loadUnlessLoaded(database);
}

void SchemaTree::openNode(const QString &database)
{
    QSet<QString> schemas = view_.expandedSchemas();
    QSet<QString> folders = view_.expandedTableFolders();
    schemas.insert(database);
    folders.insert(database);
    // The folder first, so the node never shows for a moment with its folder closed.
    view_.setExpandedTableFolders(folders);
    view_.setExpandedSchemas(schemas);
}

void SchemaTree::toggleTablesFolder(const QString &database)
{
    QSet<QString> folders = view_.expandedTableFolders();
    if (folders.remove(database)) {
        view_.setExpandedTableFolders(folders);
        return;
    }
    folders.insert(database);
    view_.setExpandedTableFolders(folders);
    loadUnlessLoaded(database);
}

void SchemaTree::setDefaultSchema(const QString &database)
{
    model_.setSelectedDatabase(database);
}

void SchemaTree::refreshTables(const QString &database)
{
    // Loads even when the tables are already loaded.
    model_.loadTables(database);
}

void SchemaTree::createTable(const QString &database)
{
    // No table name means the editor creates a new table.
    view_.setSchemaEditorTarget(SchemaEditorTarget(database, std::nullopt));
}

void SchemaTree::highlightTable(const QString &database, const QString &table)
{
    // The key is "database.table", the same form EmphasisRole compares against.
    view_.setSelectedTableName(SchemaTreeModel::tableKey(database, table));
}

void SchemaTree::selectFirstRows(const QString &database, const QString &table)
{
    // Copies: the model's signals below rebuild the rows these names came from.
    const QString db = database;
    const QString name = table;
    highlightTable(db, name);
    model_.selectTable(db, name);
}

void SchemaTree::editTableSchema(const QString &database, const QString &table)
{
    view_.setSchemaEditorTarget(SchemaEditorTarget(database, table));
}

// --- gestures --------------------------------------------------------------------------------

void SchemaTree::clickRow(const QModelIndex &index)
{
    // Every click clears the marker first, so only the click just before a double click can leave
    // it set.
    loadStartedByClick_.reset();
    if (!index.isValid()) return;
    const QString database = index.data(SchemaTreeModel::DatabaseRole).toString();
    switch (SchemaTreeModel::kind(index)) {
    case Kind::schema: {
        // Worked out before the toggle, because the toggle changes both conditions it tests.
        const bool willLoad =
            !view_.expandedSchemas().contains(database) && !model_.schemaTables().contains(database);
        toggleSchema(database);
        if (willLoad) loadStartedByClick_ = database;
        break;
    }
    case Kind::tablesFolder: {
        const bool willLoad =
            !view_.expandedTableFolders().contains(database) && !model_.schemaTables().contains(database);
        toggleTablesFolder(database);
        if (willLoad) loadStartedByClick_ = database;
        break;
    }
    case Kind::table: highlightTable(database, index.data(SchemaTreeModel::TableRole).toString()); break;
    // A click on the Load Tables row always asks for the tables.
    case Kind::loadTables: model_.loadTables(database); break;
    case Kind::fixedFolder: break;
    }
}

void SchemaTree::doubleClickRow(const QModelIndex &index)
{
    // Taken and cleared in one step, so a later double click does not reuse the marker.
    const std::optional<QString> startedByClick = std::exchange(loadStartedByClick_, std::nullopt);
    if (!index.isValid()) return;
    const QString database = index.data(SchemaTreeModel::DatabaseRole).toString();
    switch (SchemaTreeModel::kind(index)) {
    case Kind::schema:
        // Example: a click on a closed, unloaded node "shop" opens it and starts loading; the
        // double click then finds startedByClick == "shop" and skips the second load.
        if (startedByClick == database) {
            // The click of this double click already asked for the tables: everything else of
            // the double click still happens.
            model_.setSelectedDatabase(database);
            openNode(database);
        } else {
            // The node may already be open after the click; openSchema only adds it to the sets
            // again and loads if still needed.
            openSchema(database);
        }
        break;
    case Kind::table: selectFirstRows(database, index.data(SchemaTreeModel::TableRole).toString()); break;
    default: break;
    }
}

QMenu *SchemaTree::contextMenu(const QModelIndex &index)
{
    if (!index.isValid()) return nullptr;
    const QString database = index.data(SchemaTreeModel::DatabaseRole).toString();
    const Kind kind = SchemaTreeModel::kind(index);
    // Folders and the Load Tables row have no menu.
    if (kind != Kind::schema && kind != Kind::table) return nullptr;

    auto *menu = new QMenu(this);
    // The menu deletes itself once closed, so callers need not free it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (kind == Kind::schema) {
        connect(menu->addAction(tr("Set as Default Schema")), &QAction::triggered, this,
                [this, database] { setDefaultSchema(database); });
        connect(menu->addAction(tr("Refresh Tables")), &QAction::triggered, this,
                [this, database] { refreshTables(database); });
        connect(menu->addAction(tr("Create Table\u2026")), &QAction::triggered, this,
                [this, database] { createTable(database); });
    } else {
        const QString table = index.data(SchemaTreeModel::TableRole).toString();
        connect(menu->addAction(tr("Select First 100 Rows")), &QAction::triggered, this,
                [this, database, table] { selectFirstRows(database, table); });
        connect(menu->addAction(tr("Edit Table Schema\u2026")), &QAction::triggered, this,
                [this, database, table] { editTableSchema(database, table); });
    }
    return menu;
}

void SchemaTree::contextMenuEvent(QContextMenuEvent *event)
{
    popUpRowContextMenu(*this, event, [this](const QModelIndex &index) { return contextMenu(index); });
}

void SchemaTree::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // The keypad modifier is ignored, so the keypad's Enter counts as a plain key.
    if (current.isValid() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (event->key()) {
        // Space followed by Return acts like a click followed by its double click, load marker
        // included.
        case Qt::Key_Space: clickRow(current); return;
        case Qt::Key_Return:
        case Qt::Key_Enter: doubleClickRow(current); return;
        default: break;
        }
    }
    // Every other key, and any key with a modifier, keeps the tree view's own handling.
    QTreeView::keyPressEvent(event);
}

} // namespace velmora
