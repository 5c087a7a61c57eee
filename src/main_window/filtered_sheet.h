#pragma once

#include "wire/uuid.h"

#include <QDialog>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QStringList>

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmora {

// A sheet listing items that carry an identifier, newest first: a title with its buttons and
// "Done", a filter field, and one row per item in a scrolling list. Each row is built once per
// identifier and afterwards only shown, hidden or moved, so typing in the filter rebuilds
// nothing. The filter lives only as long as the sheet.
class FilteredSheet : public QDialog {
    Q_OBJECT

public:
    const QString &filter() const { return filter_; }
    QLineEdit *filterField() const { return filterField_; }
    QPushButton *doneButton() const { return done_; }
    // An item's row; null when the item has no row.
    QWidget *row(const Uuid &id) const;

protected:
    struct Layout {
        QString objectName;
        QString title;
        QSize minimumSize;
        // Buttons before "Done" in the title line, as {text, object name}.
        std::vector<std::pair<QString, QString>> headerButtons;
        QString filterPlaceholder;
        QString listName;
        QMargins listMargins;
    };

    FilteredSheet(const Layout &layout, QWidget *parent);

    // The header buttons asked for, in order.
    const std::vector<QPushButton *> &headerButtons() const { return headerButtons_; }
    // Where rows are built.
    QWidget *rowParent() const;
    // The identifiers listed and not hidden, top to bottom.
    std::vector<Uuid> shownRows() const;
    // A button of an item's row by object name; null when there is none.
    QPushButton *rowButton(const Uuid &id, const QString &objectName) const;

    // Shows one row per identifier of `items`, in their order, building the missing rows with
    // `makeRow` and dropping those whose item is gone, then filters again. A stored list edited
    // by hand may repeat an identifier: the first item of it owns the row.
    template <typename Item, typename MakeRow>
    void syncRows(const std::vector<Item> &items, MakeRow makeRow)
    {
        std::vector<Uuid> order;
        order.reserve(items.size());
        std::unordered_set<Uuid> seen;
        for (const Item &item : items) {
            if (!seen.insert(item.id).second) continue;
            order.push_back(item.id);
            if (!rowByID_.count(item.id)) rowByID_.emplace(item.id, makeRow(item));
        }
        placeRows(std::move(order), seen);
        applyFilter();
    }

    // Shows the rows of the items that pass `matches(item, filter)` and hides the others.
    template <typename Item, typename Matches>
    void filterRows(const std::vector<Item> &items, Matches matches)
    {
        // The first item of an identifier owns its row, as in syncRows.
        std::unordered_set<Uuid> seen;
        for (const Item &item : items) {
            if (!seen.insert(item.id).second) continue;
            if (auto found = rowByID_.find(item.id); found != rowByID_.end())
                found->second->setVisible(matches(item, filter_));
        }
    }

    // Shows or hides the rows for the current filter.
    virtual void applyFilter() = 0;

private:
    void placeRows(std::vector<Uuid> order, const std::unordered_set<Uuid> &kept);

    QString filter_;
    QLineEdit *filterField_ = nullptr;
    std::vector<QPushButton *> headerButtons_;
    QPushButton *done_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    std::unordered_map<Uuid, QWidget *> rowByID_;
    std::vector<Uuid> order_;
};

} // namespace velmora
