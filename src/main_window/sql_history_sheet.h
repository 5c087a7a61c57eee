#pragma once

#include "wire/uuid.h"

#include <QDialog>
#include <QString>

#include <unordered_map>
#include <vector>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmora {

class DatabaseModel;
struct SQLHistoryEntry;

// The statements run from the editor, newest first: filter them by SQL or connection name,
// reopen one in a new query tab, or clear the whole history. The list follows the model while
// the sheet is open; the filter lives only as long as the sheet.
class SQLHistorySheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sqlPreviewLines = 3;

    explicit SQLHistorySheet(DatabaseModel &model, QWidget *parent = nullptr);

    // Whether an entry passes `filter`: its SQL or its connection name contains the filter,
    // ignoring case; an empty filter passes everything. The filter is used as typed.
    static bool matches(const SQLHistoryEntry &entry, const QString &filter);

    const QString &filter() const { return filter_; }
    QLineEdit *filterField() const { return filterField_; }
    QPushButton *clearHistoryButton() const { return clearHistory_; }
    QPushButton *doneButton() const { return done_; }
    // The entries listed, top to bottom.
    std::vector<Uuid> shownEntries() const;
    // The row of an entry and its "Open in New Tab" button; null when the entry has no row.
    QWidget *row(const Uuid &id) const;
    QPushButton *openButton(const Uuid &id) const;

private:
    void syncRows();
    void applyFilter();
    QWidget *makeRow(const SQLHistoryEntry &entry);
    void openInNewTab(const QString &sql);

    DatabaseModel &model_;
    QString filter_;
    QLineEdit *filterField_ = nullptr;
    QPushButton *clearHistory_ = nullptr;
    QPushButton *done_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    // Entries never change once made, so a row is built once per entry and only shown, hidden
    // or moved afterwards: typing in the filter rebuilds nothing.
    std::unordered_map<Uuid, QWidget *> rowByID_;
    std::vector<Uuid> order_;
};

} // namespace velmora
