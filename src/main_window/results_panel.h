#pragma once

#include <QToolButton> // the header's buttons, for callers that press them
#include <QWidget>

#include <cstddef>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace velmora {

class CollapsibleButton;
class DatabaseModel;
class ElidedLabel;
class ElidingComboBox;
class MainView;
class NativeResultGrid;

// The model's current result, one page of 1000 rows at a time, after the filter and the sort
// the window holds (MainView's result fields). Its header offers the filter, the sort column and
// direction, the shown columns and the CSV export; its footer counts the matching rows and turns
// the pages. It keeps no state of its own: everything it shows comes from the model and the
// window, so a panel built afresh shows the same.
//
// A narrow header makes room in this order: the result message elides away, then the duration;
// then the filter field shortens, then the sort picker; and last the three buttons drop their
// titles for their symbols (the title stays the tooltip). The footer's count text elides.
class ResultsPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int headerHeight = 28;
    static constexpr int filterWidth = 170;
    static constexpr int sortPickerWidth = 155;
    // The filter field's width once it has given way.
    static constexpr int filterNarrowestWidth = 90;

    ResultsPanel(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

    // "<n> matching rows · showing <a>–<b>" and "Page <p> / <q>" for n displayed rows on the
    // zero-based page.
    static QString countText(std::size_t rows, int page);
    static QString pageText(std::size_t rows, int page);

    // Header: the five controls are in `controls()`, shown only while the result has columns.
    QWidget *header() const { return header_; }
    QWidget *controls() const { return controls_; }
    QLineEdit *filterField() const { return filter_; }
    QComboBox *sortPicker() const;
    QToolButton *orderButton() const;
    QToolButton *columnsButton() const;
    QMenu *columnsMenu() const { return columnsMenu_; }
    QToolButton *exportButton() const;
    QLabel *durationLabel() const;
    QLabel *messageLabel() const;
    // Body: "No query results" while the result has no columns, else the grid over the footer.
    QLabel *emptyLabel() const { return empty_; }
    NativeResultGrid *grid() const { return grid_; }
    QWidget *footer() const { return footer_; }
    QLabel *countLabel() const;
    QLabel *pageLabel() const { return page_; }
    QPushButton *previousButton() const { return previous_; }
    QPushButton *nextButton() const { return next_; }

private:
    void buildHeader();
    void buildBody();
    void refresh();
    void refreshPage();
    void refreshColumns();
    void refreshColumnsMenu();
    void syncFilter();
    void syncSortPicker();
    void syncOrder();
    void syncDuration();

    MainView &view_;
    DatabaseModel &model_;
    // The column names the picker and the menu were built for.
    std::vector<std::string> columns_;

    QWidget *header_ = nullptr;
    QWidget *controls_ = nullptr;
    QLineEdit *filter_ = nullptr;
    ElidingComboBox *sortPicker_ = nullptr;
    CollapsibleButton *order_ = nullptr;
    CollapsibleButton *columnsButton_ = nullptr;
    QMenu *columnsMenu_ = nullptr;
    CollapsibleButton *export_ = nullptr;
    ElidedLabel *duration_ = nullptr;
    ElidedLabel *message_ = nullptr;
    QWidget *emptyState_ = nullptr;
    QLabel *empty_ = nullptr;
    QWidget *resultArea_ = nullptr;
    NativeResultGrid *grid_ = nullptr;
    QWidget *footer_ = nullptr;
    ElidedLabel *count_ = nullptr;
    QLabel *page_ = nullptr;
    QPushButton *previous_ = nullptr;
    QPushButton *next_ = nullptr;
};

} // namespace velmora
