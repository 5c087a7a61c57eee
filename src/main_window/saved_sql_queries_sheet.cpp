#include "main_window/saved_sql_queries_sheet.h"

#include "main_window/colour_scheme.h"
#include "main_window/sql_preview.h"
#include "main_window/symbol_icons.h"
#include "model/database_model.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <unordered_set>

namespace velmora {
namespace {

QLabel *dataLabel(const QString &text, QWidget *parent, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Names and SQL are data: never read as markup.
    label->setTextFormat(Qt::PlainText);
    // Clipped at the row's edge rather than widening the sheet.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

SavedSQLQueriesSheet::SavedSQLQueriesSheet(DatabaseModel &model, QWidget *parent) : QDialog(parent), model_(model)
{
    setObjectName(QStringLiteral("savedQueriesSheet"));
    setWindowTitle(tr("Saved SQL Queries"));
    setMinimumSize(650, 420);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(tr("Saved SQL Queries"), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(uiFont(17, QFont::Bold));
    header->addWidget(title);
    header->addStretch(1);
    done_ = new QPushButton(tr("Done"), this);
    done_->setObjectName(QStringLiteral("doneButton"));
    done_->setAutoDefault(false);
    connect(done_, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done_);
    layout->addLayout(header);

    filterField_ = new QLineEdit(this);
    filterField_->setObjectName(QStringLiteral("filterField"));
    filterField_->setPlaceholderText(tr("Filter saved queries"));
    filterField_->setClearButtonEnabled(true);
    connect(filterField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        filter_ = text;
        applyFilter();
    });
    layout->addWidget(filterField_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("savedQueriesList"));
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setBackgroundRole(QPalette::Base);
    auto *content = new QWidget(scroll_);
    content->setBackgroundRole(QPalette::Base);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(10, 0, 10, 0);
    rows_->setSpacing(0);
    rows_->addStretch(1);
    scroll_->setWidget(content);
    layout->addWidget(scroll_, 1);

    connect(&model_, &DatabaseModel::savedQueriesChanged, this, &SavedSQLQueriesSheet::syncRows);
    syncRows();
    filterField_->setFocus();
}

bool SavedSQLQueriesSheet::matches(const SavedSQLQuery &query, const QString &filter)
{
    if (filter.isEmpty()) return true;
    return QString::fromStdString(query.name).contains(filter, Qt::CaseInsensitive) ||
           QString::fromStdString(query.sql).contains(filter, Qt::CaseInsensitive);
}

void SavedSQLQueriesSheet::syncRows()
{
    // A stored list edited by hand may repeat an identifier: the first query of it shows.
    std::vector<Uuid> order;
    std::unordered_set<Uuid> seen;
    for (const SavedSQLQuery &query : model_.savedQueries()) {
        if (!seen.insert(query.id).second) continue;
        order.push_back(query.id);
        if (!rowByID_.count(query.id)) rowByID_.emplace(query.id, makeRow(query));
    }
    for (auto it = rowByID_.begin(); it != rowByID_.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        // Later: the row's own delete button is usually what is being handled right now.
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

void SavedSQLQueriesSheet::applyFilter()
{
    std::unordered_set<Uuid> seen;
    for (const SavedSQLQuery &query : model_.savedQueries()) {
        if (!seen.insert(query.id).second) continue;
        if (auto found = rowByID_.find(query.id); found != rowByID_.end())
            found->second->setVisible(matches(query, filter_));
    }
}

QWidget *SavedSQLQueriesSheet::makeRow(const SavedSQLQuery &query)
{
    auto *row = new QWidget(scroll_->widget());
    row->setObjectName(QStringLiteral("savedQueryRow"));
    auto *outer = new QVBoxLayout(row);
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
    QLabel *sql = dataLabel(sqlPreview(QString::fromStdString(query.sql), sqlPreviewLines), row, "sqlLabel");
    sql->setFont(mono);
    // A role rather than a colour: the sheet takes the window's scheme only after it is built.
    sql->setForegroundRole(QPalette::PlaceholderText);
    text->addWidget(sql);
    line->addLayout(text, 1);

    auto *open = new QPushButton(tr("Open"), row);
    open->setObjectName(QStringLiteral("openButton"));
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
    connect(remove, &QPushButton::clicked, this, [this, id = query.id] { model_.deleteSavedQuery(id); });
    line->addWidget(remove);
    outer->addLayout(line);

    auto *separator = new QFrame(row);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setForegroundRole(QPalette::Midlight);
    outer->addWidget(separator);
    return row;
}

void SavedSQLQueriesSheet::open(const SavedSQLQuery &query)
{
    const QPointer<SavedSQLQueriesSheet> self(this);
    const SavedSQLQuery opened = query;
    model_.openSavedQuery(opened);
    if (self) reject();
}

std::vector<Uuid> SavedSQLQueriesSheet::shownQueries() const
{
    std::vector<Uuid> shown;
    for (const Uuid &id : order_)
        if (auto found = rowByID_.find(id); found != rowByID_.end() && !found->second->isHidden()) shown.push_back(id);
    return shown;
}

QWidget *SavedSQLQueriesSheet::row(const Uuid &id) const
{
    const auto found = rowByID_.find(id);
    return found == rowByID_.end() ? nullptr : found->second;
}

QPushButton *SavedSQLQueriesSheet::openButton(const Uuid &id) const
{
    QWidget *r = row(id);
    return r ? r->findChild<QPushButton *>(QStringLiteral("openButton")) : nullptr;
}

QPushButton *SavedSQLQueriesSheet::deleteButton(const Uuid &id) const
{
    QWidget *r = row(id);
    return r ? r->findChild<QPushButton *>(QStringLiteral("deleteButton")) : nullptr;
}

} // namespace velmora
