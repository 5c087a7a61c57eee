/*
 * Lists the model's query history in a filtered sheet. Each entry becomes a row with a success or
 * failure mark, the date and time of the run in the current locale, the connection and database
 * names, an "Open in New Tab" button, a preview of the SQL and the entry's detail text. The
 * model's queryHistoryChanged signal drives syncRows, and applyFilter reruns matches over the same
 * history. Opening an entry makes a new query tab in the model, puts the full SQL in it, saves it
 * and closes the sheet.
 */
#include "main_window/sql_history_sheet.h"

#include "model/database_model.h"
#include "model/locale_dates.h"
#include "model/reference_date.h"
#include "model/sql_preview.h"
#include "widgets/colour_scheme.h"
#include "widgets/dividers.h"
#include "widgets/sheet_text.h"
#include "widgets/symbol_icons.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace velmora {
namespace {

constexpr int kMarkSize = 15;

} // namespace

// Only one header button is declared, so headerButtons().front() is Clear History. The base class
// is built before the member initialisers run, so the button already exists when clearHistory_
// takes it.
SQLHistorySheet::SQLHistorySheet(DatabaseModel &model, QWidget *parent)
    : FilteredSheet({.objectName = QStringLiteral("queryHistorySheet"),
                     .title = tr("Query History"),
                     .minimumSize = QSize(740, 460),
                     .headerButtons = {{tr("Clear History"), QStringLiteral("clearHistoryButton")}},
                     .filterPlaceholder = tr("Filter SQL or connection"),
                     .listName = QStringLiteral("historyList"),
                     .listMargins = QMargins(10, 4, 10, 4)},
                    parent),
      model_(model), clearHistory_(headerButtons().front())
{
    // No confirmation: the sheet stays open and empties at once.
    connect(clearHistory_, &QPushButton::clicked, &model_, &DatabaseModel::clearQueryHistory);
    connect(&model_, &DatabaseModel::queryHistoryChanged, this, &SQLHistorySheet::syncRows);
    syncRows();
    // Focus starts in the filter field, so typing filters the list at once.
    filterField()->setFocus();
}

bool SQLHistorySheet::matches(const SQLHistoryEntry &entry, const QString &filter)
{
    if (filter.isEmpty()) return true;
    // Both fields are converted from std::string on each call. For example, the filter "sel"
    // passes "SELECT 1", and the connection "Prod" passes the filter "pro".
    return QString::fromStdString(entry.sql).contains(filter, Qt::CaseInsensitive) ||
           QString::fromStdString(entry.connectionName).contains(filter, Qt::CaseInsensitive);
}

void SQLHistorySheet::syncRows()
{
    const std::vector<SQLHistoryEntry> &history = model_.queryHistory();
    // Clear History is enabled only while there is at least one entry, and this is re-evaluated on
    // every history change.
    clearHistory_->setEnabled(!history.empty());
    FilteredSheet::syncRows(history, [this](const SQLHistoryEntry &entry) { return makeRow(entry); });
}

void SQLHistorySheet::applyFilter()
{
    // Filtering reads the model's current history each time, not a copy held by the sheet.
    filterRows(model_.queryHistory(), &SQLHistorySheet::matches);
}

QWidget *SQLHistorySheet::makeRow(const SQLHistoryEntry &entry)
{
    auto *row = new QWidget(rowParent());
    row->setObjectName(QStringLiteral("historyRow"));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(5);

    auto *line = new QHBoxLayout;
    auto *mark = new QLabel(row);
    mark->setObjectName(QStringLiteral("statusMark"));
    const bool succeeded = entry.succeeded;
    mark->setPixmap(SymbolIcons::bundledIcon(succeeded ? QStringLiteral("checkmark.circle.fill")
                                                       : QStringLiteral("xmark.circle.fill"),
                                             succeeded ? systemGreen() : systemRed())
                        .pixmap(kMarkSize, kMarkSize));
    // The outcome is also set as a dynamic property and an accessible name, so it can be read
    // without looking at the pixmap.
    mark->setProperty("succeeded", succeeded);
    mark->setAccessibleName(succeeded ? tr("Succeeded") : tr("Failed"));
    line->addWidget(mark);

    // executedAt counts seconds from a reference date. When the conversion gives an invalid
    // date-time, the date and time labels stay empty.
    const QDateTime executed = dateTimeFromReferenceSeconds(entry.executedAt);
    const QLocale locale;
    line->addWidget(plainLabel(executed.isValid() ? locale.toString(executed.date(), mediumDateFormat(locale)) : QString(),
                              row, "dateLabel"));
    line->addWidget(plainLabel(executed.isValid() ? locale.toString(executed.time(), QLocale::ShortFormat) : QString(),
                              row, "timeLabel"));
    QLabel *connection = plainLabel(QString::fromStdString(entry.connectionName), row, "connectionLabel");
    makeSecondary(connection);
    line->addWidget(connection);
    QLabel *database = plainLabel(QString::fromStdString(entry.database), row, "databaseLabel");
    makeSecondary(database);
    line->addWidget(database);
    line->addStretch(1);
    auto *open = new QPushButton(tr("Open in New Tab"), row);
    open->setObjectName(QStringLiteral("openInNewTabButton"));
    // The button never becomes the dialog's default when it has focus, so Return does not reopen
    // an entry.
    open->setAutoDefault(false);
    // The whole text, not the preview; the entry itself may be gone by the time of the click.
    connect(open, &QPushButton::clicked, this, [this, sql = QString::fromStdString(entry.sql)] { openInNewTab(sql); });
    line->addWidget(open);
    column->addLayout(line);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    // The preview shows at most sqlPreviewLines (3) lines of the statement.
    QLabel *sql = plainLabel(sqlPreview(QString::fromStdString(entry.sql), sqlPreviewLines), row, "sqlLabel");
    sql->setFont(mono);
    sql->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long line is clipped at the row's edge instead of widening the sheet.
    sql->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(sql);

    QLabel *detail = plainLabel(QString::fromStdString(entry.detail), row, "detailLabel");
    detail->setFont(uiFont(10));
    // Error texts run long: they wrap within the row, which grows to hold every line. The policy
    // keeps the height-for-width that word wrapping gave the label; without it the row would
    // get the height of the label's unwrapped hint and cut the text at top and bottom.
    detail->setWordWrap(true);
    QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Preferred);
    wrapping.setHeightForWidth(true);
    detail->setSizePolicy(wrapping);
    makeSecondary(detail);
    column->addWidget(detail);

    // A horizontal divider closes each row.
    column->addWidget(divider(Qt::Horizontal, row, 0, QPalette::Midlight));
    return row;
}

void SQLHistorySheet::openInNewTab(const QString &sql)
{
    // The guard: a slot on the model's signals could close the sheet midway.
    const QPointer<SQLHistorySheet> self(this);
    // The SQL is copied first: the reference belongs to the button's connection, which could go
    // away with the row while the model's signals run.
    const QString text = sql;
    model_.newQueryTab();
    model_.setSql(text);
    model_.saveActiveQuery();
    // reject is called only if the sheet still exists after the model's calls.
    if (self) reject();
}

QPushButton *SQLHistorySheet::openButton(const Uuid &id) const
{
    // Looks the button up by its object name inside the entry's row.
    return rowButton(id, QStringLiteral("openInNewTabButton"));
}

} // namespace velmora
