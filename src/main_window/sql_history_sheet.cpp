#include "main_window/sql_history_sheet.h"

#include "main_window/colour_scheme.h"
#include "main_window/sql_preview.h"
#include "main_window/symbol_icons.h"
#include "model/database_model.h"
#include "model/reference_date.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <unordered_set>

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

SQLHistorySheet::SQLHistorySheet(DatabaseModel &model, QWidget *parent) : QDialog(parent), model_(model)
{
    setObjectName(QStringLiteral("queryHistorySheet"));
    setWindowTitle(tr("Query History"));
    setMinimumSize(740, 460);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(tr("Query History"), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(uiFont(17, QFont::Bold));
    header->addWidget(title);
    header->addStretch(1);
    clearHistory_ = new QPushButton(tr("Clear History"), this);
    clearHistory_->setObjectName(QStringLiteral("clearHistoryButton"));
    clearHistory_->setAutoDefault(false);
    // No confirmation: the sheet stays open and empties at once.
    connect(clearHistory_, &QPushButton::clicked, &model_, &DatabaseModel::clearQueryHistory);
    header->addWidget(clearHistory_);
    done_ = new QPushButton(tr("Done"), this);
    done_->setObjectName(QStringLiteral("doneButton"));
    done_->setAutoDefault(false);
    connect(done_, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done_);
    layout->addLayout(header);

    filterField_ = new QLineEdit(this);
    filterField_->setObjectName(QStringLiteral("filterField"));
    filterField_->setPlaceholderText(tr("Filter SQL or connection"));
    filterField_->setClearButtonEnabled(true);
    connect(filterField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        filter_ = text;
        applyFilter();
    });
    layout->addWidget(filterField_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("historyList"));
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setBackgroundRole(QPalette::Base);
    auto *content = new QWidget(scroll_);
    content->setBackgroundRole(QPalette::Base);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(10, 4, 10, 4);
    rows_->setSpacing(0);
    rows_->addStretch(1);
    scroll_->setWidget(content);
    layout->addWidget(scroll_, 1);

    connect(&model_, &DatabaseModel::queryHistoryChanged, this, &SQLHistorySheet::syncRows);
    syncRows();
    filterField_->setFocus();
}

bool SQLHistorySheet::matches(const SQLHistoryEntry &entry, const QString &filter)
{
    if (filter.isEmpty()) return true;
    return QString::fromStdString(entry.sql).contains(filter, Qt::CaseInsensitive) ||
           QString::fromStdString(entry.connectionName).contains(filter, Qt::CaseInsensitive);
}

void SQLHistorySheet::syncRows()
{
    const std::vector<SQLHistoryEntry> &history = model_.queryHistory();
    clearHistory_->setEnabled(!history.empty());

    // A stored list edited by hand may repeat an identifier: each entry shows once.
    std::vector<Uuid> order;
    order.reserve(history.size());
    std::unordered_set<Uuid> seen;
    for (const SQLHistoryEntry &entry : history) {
        if (!seen.insert(entry.id).second) continue;
        order.push_back(entry.id);
        if (!rowByID_.count(entry.id)) rowByID_.emplace(entry.id, makeRow(entry));
    }
    for (auto it = rowByID_.begin(); it != rowByID_.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        // Later: the row's own button may be what is being handled right now.
        rows_->removeWidget(it->second);
        it->second->hide();
        it->second->deleteLater();
        it = rowByID_.erase(it);
    }
    for (const Uuid &id : order_)
        if (auto found = rowByID_.find(id); found != rowByID_.end()) rows_->removeWidget(found->second);
    for (std::size_t i = 0; i < order.size(); ++i) rows_->insertWidget(int(i), rowByID_.at(order[i]));
    order_ = std::move(order);
    applyFilter();
}

void SQLHistorySheet::applyFilter()
{
    // The first entry of an identifier owns its row, as in syncRows.
    std::unordered_set<Uuid> seen;
    for (const SQLHistoryEntry &entry : model_.queryHistory()) {
        if (!seen.insert(entry.id).second) continue;
        if (auto found = rowByID_.find(entry.id); found != rowByID_.end())
            found->second->setVisible(matches(entry, filter_));
    }
}

QWidget *SQLHistorySheet::makeRow(const SQLHistoryEntry &entry)
{
    auto *row = new QWidget(scroll_->widget());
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
    line->addWidget(dataLabel(executed.isValid() ? locale.toString(executed.date(), QLocale::ShortFormat) : QString(),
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

    auto *separator = new QFrame(row);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setForegroundRole(QPalette::Midlight);
    column->addWidget(separator);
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

std::vector<Uuid> SQLHistorySheet::shownEntries() const
{
    std::vector<Uuid> shown;
    for (const Uuid &id : order_)
        if (auto found = rowByID_.find(id); found != rowByID_.end() && !found->second->isHidden()) shown.push_back(id);
    return shown;
}

QWidget *SQLHistorySheet::row(const Uuid &id) const
{
    const auto found = rowByID_.find(id);
    return found == rowByID_.end() ? nullptr : found->second;
}

QPushButton *SQLHistorySheet::openButton(const Uuid &id) const
{
    QWidget *r = row(id);
    return r ? r->findChild<QPushButton *>(QStringLiteral("openInNewTabButton")) : nullptr;
}

} // namespace velmora
