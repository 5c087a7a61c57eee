/*
 * Builds the saved-queries sheet on top of FilteredSheet. The constructor connects the model's
 * savedQueriesChanged signal to syncRows, which hands the model's whole list and a row factory to
 * the base, and applyFilter passes the static matches predicate to filterRows. Each row holds a
 * name label, a monospaced SQL preview and Open and Delete buttons, which rowButton later finds
 * again by their object names. Open asks the model to open the query and then closes the sheet;
 * Delete only asks the model, whose change signal then rebuilds the rows.
 */
#include "main_window/saved_sql_queries_sheet.h"

#include "model/database_model.h"
#include "model/sql_preview.h"
#include "widgets/colour_scheme.h"
#include "widgets/dividers.h"
#include "widgets/elided_lines_label.h"
#include "widgets/sheet_text.h"
#include "widgets/symbol_icons.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {
namespace {

// Names and SQL are data, never markup; each line is cut with an ellipsis left of the row's
// buttons rather than widening the sheet.
QLabel *dataLabel(const QString &text, QWidget *parent, const char *name)
{
    auto *label = new ElidedLinesLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

SavedSQLQueriesSheet::SavedSQLQueriesSheet(DatabaseModel &model, QWidget *parent)
    : FilteredSheet({.objectName = QStringLiteral("savedQueriesSheet"),
                     .title = tr("Saved SQL Queries"),
                     .minimumSize = QSize(650, 420),
                     .headerButtons = {},
                     .filterPlaceholder = tr("Filter saved queries"),
                     .listName = QStringLiteral("savedQueriesList"),
                     .listMargins = QMargins(10, 0, 10, 0)},
                    parent),
      model_(model)
{
    // Every change to the saved queries rebuilds the rows, including a delete made from this
    // sheet's own buttons.
    connect(&model_, &DatabaseModel::savedQueriesChanged, this, &SavedSQLQueriesSheet::syncRows);
    syncRows();
    // Focus starts in the filter field, so typing filters at once.
    filterField()->setFocus();
}

bool SavedSQLQueriesSheet::matches(const SavedSQLQuery &query, const QString &filter)
{
    if (filter.isEmpty()) return true;
    return QString::fromStdString(query.name).contains(filter, Qt::CaseInsensitive) ||
           QString::fromStdString(query.sql).contains(filter, Qt::CaseInsensitive);
}

void SavedSQLQueriesSheet::syncRows()
{
    // The base gets the full list and a factory that builds one row per query.
    FilteredSheet::syncRows(model_.savedQueries(), [this](const SavedSQLQuery &query) { return makeRow(query); });
}

void SavedSQLQueriesSheet::applyFilter()
{
    filterRows(model_.savedQueries(), &SavedSQLQueriesSheet::matches);
}

QWidget *SavedSQLQueriesSheet::makeRow(const SavedSQLQuery &query)
{
    auto *row = new QWidget(rowParent());
    row->setObjectName(QStringLiteral("savedQueryRow"));
    auto *outer = new QVBoxLayout(row);
    // The 5 px top margin and spacing keep each row clear of the divider above it.
    outer->setContentsMargins(0, 5, 0, 0);
    outer->setSpacing(5);

    auto *line = new QHBoxLayout;
    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    QLabel *name = dataLabel(QString::fromStdString(query.name), row, "nameLabel");
    name->setFont(uiFont(13, QFont::DemiBold));
    text->addWidget(name);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(10);
    // The preview is cut to sqlPreviewLines (2) lines before the label elides each one.
    QLabel *sql = dataLabel(sqlPreview(QString::fromStdString(query.sql), sqlPreviewLines), row, "sqlLabel");
    sql->setFont(mono);
    // A role rather than a colour: the sheet takes the window's scheme only after it is built.
    makeSecondary(sql);
    text->addWidget(sql);
    line->addLayout(text, 1);

    auto *open = new QPushButton(tr("Open"), row);
    // openButton() finds this button by this object name, so renaming it breaks that lookup.
    open->setObjectName(QStringLiteral("openButton"));
    // Without this, Return in the filter field could press a row's button as the dialog's default.
    open->setAutoDefault(false);
    // The query as listed now; the button may outlive the list entry it came from.
    connect(open, &QPushButton::clicked, this, [this, saved = query] { this->open(saved); });
    line->addWidget(open);

    auto *remove = new QPushButton(row);
    remove->setObjectName(QStringLiteral("deleteButton"));
    remove->setIcon(SymbolIcons::bundledIcon(QStringLiteral("trash"), systemRed()));
    remove->setAccessibleName(tr("Delete"));
    remove->setToolTip(tr("Delete"));
    remove->setAutoDefault(false);
    // Only the id is captured, and there is no confirmation; the row goes away when the model's
    // change signal rebuilds the list.
    connect(remove, &QPushButton::clicked, this, [this, id = query.id] { model_.deleteSavedQuery(id); });
    line->addWidget(remove);
    outer->addLayout(line);

    outer->addWidget(divider(Qt::Horizontal, row, 0, QPalette::Midlight));
    return row;
}

void SavedSQLQueriesSheet::open(const SavedSQLQuery &query)
{
    // Opening a query can destroy the sheet, so reject() runs only if the sheet still exists.
    const QPointer<SavedSQLQueriesSheet> self(this);
    // A local copy, because `query` may refer to data that goes away while the model handles the
    // open.
    const SavedSQLQuery opened = query;
    model_.openSavedQuery(opened);
    if (self) reject();
}

QPushButton *SavedSQLQueriesSheet::openButton(const Uuid &id) const
{
    return rowButton(id, QStringLiteral("openButton"));
}

QPushButton *SavedSQLQueriesSheet::deleteButton(const Uuid &id) const
{
    return rowButton(id, QStringLiteral("deleteButton"));
}

} // namespace velmora
