/*
 * Builds the sheet's fixed parts and keeps its rows in step with the items. The constructor lays
 * out the title line, the filter field and the scrolling list whose content widget is rowParent.
 * syncRows builds any missing rows, then calls placeRows with the new order and the identifiers to
 * keep; placeRows drops the other rows and reorders the rest. Each edit of the filter field stores
 * the text and calls the subclass's applyFilter.
 */
#include "main_window/filtered_sheet.h"

#include "widgets/colour_scheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

FilteredSheet::FilteredSheet(const Layout &sheet, QWidget *parent) : QDialog(parent)
{
    setObjectName(sheet.objectName);
    setWindowTitle(sheet.title);
    setMinimumSize(sheet.minimumSize);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(sheet.title, this);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(uiFont(17, QFont::Bold));
    header->addWidget(title);
    header->addStretch(1);
    for (const auto &[text, name] : sheet.headerButtons) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setAutoDefault(false);
        header->addWidget(button);
        headerButtons_.push_back(button);
    }
    done_ = new QPushButton(tr("Done"), this);
    done_->setObjectName(QStringLiteral("doneButton"));
    done_->setAutoDefault(false);
    // Done closes the sheet through reject, the same path Escape takes in a QDialog.
    connect(done_, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done_);
    layout->addLayout(header);

    filterField_ = new QLineEdit(this);
    filterField_->setObjectName(QStringLiteral("filterField"));
    filterField_->setPlaceholderText(sheet.filterPlaceholder);
    filterField_->setClearButtonEnabled(true);
    // The text is stored before applyFilter runs, so filter() already reads the new text there.
    connect(filterField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        filter_ = text;
        applyFilter();
    });
    layout->addWidget(filterField_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(sheet.listName);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setBackgroundRole(QPalette::Base);
    auto *content = new QWidget(scroll_);
    content->setBackgroundRole(QPalette::Base);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(sheet.listMargins);
    rows_->setSpacing(0);
    // This stretch packs the rows at the top; rows are always inserted at indices before it, so it
    // stays last.
    rows_->addStretch(1);
    scroll_->setWidget(content);
    layout->addWidget(scroll_, 1);
}

QWidget *FilteredSheet::rowParent() const
{
    return scroll_->widget();
}

void FilteredSheet::placeRows(std::vector<Uuid> order, const std::unordered_set<Uuid> &kept)
{
    for (auto it = rowByID_.begin(); it != rowByID_.end();) {
        if (kept.count(it->first)) {
            ++it;
            continue;
        }
        // Later: the row's own button may be what is being handled right now.
        rows_->removeWidget(it->second);
        // The row is hidden at once so it leaves the list now, though deletion waits for the event
        // loop.
        it->second->hide();
        it->second->deleteLater();
        it = rowByID_.erase(it);
    }
    // Every listed row comes out first and goes back at index i of the new order, e.g. order_ {a,
    // b} and order {b, c}: b at 0, c at 1, stretch after.
    for (const Uuid &id : order_)
        if (auto found = rowByID_.find(id); found != rowByID_.end()) rows_->removeWidget(found->second);
    // at() needs a row for every identifier; syncRows builds any missing ones before calling here.
    for (std::size_t i = 0; i < order.size(); ++i) rows_->insertWidget(int(i), rowByID_.at(order[i]));
    order_ = std::move(order);
}

std::vector<Uuid> FilteredSheet::shownRows() const
{
    std::vector<Uuid> shown;
    for (const Uuid &id : order_)
        if (auto found = rowByID_.find(id); found != rowByID_.end() && !found->second->isHidden()) shown.push_back(id);
    return shown;
}

QWidget *FilteredSheet::row(const Uuid &id) const
{
    const auto found = rowByID_.find(id);
    return found == rowByID_.end() ? nullptr : found->second;
}

QPushButton *FilteredSheet::rowButton(const Uuid &id, const QString &objectName) const
{
    QWidget *r = row(id);
    return r ? r->findChild<QPushButton *>(objectName) : nullptr;
}

} // namespace velmora
