#include "main_window/sql_history_sheet.h"

#include "model/database_model.h"
#include "model/reference_date.h"
#include "model/sql_preview.h"
#include "widgets/colour_scheme.h"
#include "widgets/dividers.h"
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

#include <algorithm>
#include <vector>

namespace velmora {
namespace {

constexpr int kMarkSize = 15;

// Data goes into labels as plain text: SQL such as "a < b" must never be read as markup.
QLabel *dataLabel(const QString &text, QWidget *parent, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A role rather than a colour: the sheet takes the window's scheme only after it is built, and
// a colour fixed now would stay dark on a dark sheet.
void makeSecondary(QLabel *label)
{
    label->setForegroundRole(QPalette::PlaceholderText);
}

} // namespace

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
    filterField()->setFocus();
}

bool SQLHistorySheet::matches(const SQLHistoryEntry &entry, const QString &filter)
{
    if (filter.isEmpty()) return true;
    return QString::fromStdString(entry.sql).contains(filter, Qt::CaseInsensitive) ||
           QString::fromStdString(entry.connectionName).contains(filter, Qt::CaseInsensitive);
}

QString SQLHistorySheet::mediumDateFormat(const QLocale &locale)
{
    // Qt keeps a locale's long date (weekday, full month name) and its short, numeric one, but no
    // medium one; the medium form is the long one without the weekday, its month abbreviated.
    struct Piece {
        QString text;
        bool field;
    };
    std::vector<Piece> pieces;
    const QString longFormat = locale.dateFormat(QLocale::LongFormat);
    for (qsizetype i = 0; i < longFormat.size();) {
        const QChar c = longFormat.at(i);
        qsizetype end = i + 1;
        const bool field = c == u'd' || c == u'M' || c == u'y';
        if (field) {
            while (end < longFormat.size() && longFormat.at(end) == c) ++end;
        } else if (c == u'\'') {
            // Quoted text, a doubled quote standing for a quote; taken whole.
            while (end < longFormat.size()) {
                if (longFormat.at(end++) != u'\'') continue;
                if (end < longFormat.size() && longFormat.at(end) == u'\'') ++end;
                else break;
            }
        }
        QString text = longFormat.mid(i, end - i);
        if (!field && !pieces.empty() && !pieces.back().field)
            pieces.back().text += text;
        else
            pieces.push_back({std::move(text), field});
        i = end;
    }

    const auto isWeekday = [](const Piece &p) { return p.field && p.text.startsWith(u'd') && p.text.size() >= 3; };
    const auto weekday = std::find_if(pieces.begin(), pieces.end(), isWeekday);
    if (weekday != pieces.end()) {
        // What joins the weekday to the date: spaces and commas. Other text next to it belongs to
        // a neighbour (the 日 after a day in Japanese) unless the weekday leads, where all of it
        // is the weekday's ("Monday, ", a Thai "on the").
        const auto trimSeparators = [](QString &text, bool fromEnd) {
            static const QString separators = QStringLiteral(",\u060c\uff0c\u3001");
            const auto separator = [&](QChar c) { return c.isSpace() || separators.contains(c); };
            if (fromEnd)
                while (!text.isEmpty() && separator(text.back())) text.chop(1);
            else
                while (!text.isEmpty() && separator(text.front())) text.remove(0, 1);
        };
        const bool leads = std::none_of(pieces.begin(), weekday, [](const Piece &p) { return p.field; });
        const bool trails = std::none_of(weekday + 1, pieces.end(), [](const Piece &p) { return p.field; });
        auto after = weekday + 1;
        if (leads) {
            pieces.erase(pieces.begin(), after != pieces.end() && !after->field ? after + 1 : after);
        } else if (trails) {
            auto before = weekday - 1;
            if (!before->field) trimSeparators(before->text, true);
            pieces.erase(weekday, pieces.end());
        } else {
            if (!after->field) trimSeparators(after->text, false);
            pieces.erase(weekday);
        }
    }
    QString medium;
    bool hasField = false;
    for (const Piece &p : pieces) {
        hasField = hasField || p.field;
        medium += p.field && p.text == QLatin1String("MMMM") ? QStringLiteral("MMM") : p.text;
    }
    return hasField ? medium : locale.dateFormat(QLocale::ShortFormat);
}

void SQLHistorySheet::syncRows()
{
    const std::vector<SQLHistoryEntry> &history = model_.queryHistory();
    clearHistory_->setEnabled(!history.empty());
    FilteredSheet::syncRows(history, [this](const SQLHistoryEntry &entry) { return makeRow(entry); });
}

void SQLHistorySheet::applyFilter()
{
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
    mark->setProperty("succeeded", succeeded);
    mark->setAccessibleName(succeeded ? tr("Succeeded") : tr("Failed"));
    line->addWidget(mark);

    const QDateTime executed = dateTimeFromReferenceSeconds(entry.executedAt);
    const QLocale locale;
    line->addWidget(dataLabel(executed.isValid() ? locale.toString(executed.date(), mediumDateFormat(locale)) : QString(),
                              row, "dateLabel"));
    line->addWidget(dataLabel(executed.isValid() ? locale.toString(executed.time(), QLocale::ShortFormat) : QString(),
                              row, "timeLabel"));
    QLabel *connection = dataLabel(QString::fromStdString(entry.connectionName), row, "connectionLabel");
    makeSecondary(connection);
    line->addWidget(connection);
    QLabel *database = dataLabel(QString::fromStdString(entry.database), row, "databaseLabel");
    makeSecondary(database);
    line->addWidget(database);
    line->addStretch(1);
    auto *open = new QPushButton(tr("Open in New Tab"), row);
    open->setObjectName(QStringLiteral("openInNewTabButton"));
    open->setAutoDefault(false);
    // The whole text, not the preview; the entry itself may be gone by the time of the click.
    connect(open, &QPushButton::clicked, this, [this, sql = QString::fromStdString(entry.sql)] { openInNewTab(sql); });
    line->addWidget(open);
    column->addLayout(line);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    QLabel *sql = dataLabel(sqlPreview(QString::fromStdString(entry.sql), sqlPreviewLines), row, "sqlLabel");
    sql->setFont(mono);
    sql->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long line is clipped at the row's edge instead of widening the sheet.
    sql->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(sql);

    QLabel *detail = dataLabel(QString::fromStdString(entry.detail), row, "detailLabel");
    detail->setFont(uiFont(10));
    // Error texts run long: they wrap within the row.
    detail->setWordWrap(true);
    detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    makeSecondary(detail);
    column->addWidget(detail);

    column->addWidget(divider(Qt::Horizontal, row, 0, QPalette::Midlight));
    return row;
}

void SQLHistorySheet::openInNewTab(const QString &sql)
{
    // The guard: a slot on the model's signals could close the sheet midway.
    const QPointer<SQLHistorySheet> self(this);
    const QString text = sql;
    model_.newQueryTab();
    model_.setSql(text);
    model_.saveActiveQuery();
    if (self) reject();
}

QPushButton *SQLHistorySheet::openButton(const Uuid &id) const
{
    return rowButton(id, QStringLiteral("openInNewTabButton"));
}

} // namespace velmora
