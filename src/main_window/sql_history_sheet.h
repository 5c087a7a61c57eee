#pragma once

#include "main_window/filtered_sheet.h"

#include <QString>

#include <vector>

class QPushButton;

namespace velmora {

class DatabaseModel;
struct SQLHistoryEntry;

// The statements run from the editor, newest first: filter them by SQL or connection name,
// reopen one in a new query tab, or clear the whole history. The list follows the model while
// the sheet is open; the filter lives only as long as the sheet.
class SQLHistorySheet : public FilteredSheet {
    Q_OBJECT

public:
    static constexpr int sqlPreviewLines = 3;

    explicit SQLHistorySheet(DatabaseModel &model, QWidget *parent = nullptr);

    // Whether an entry passes `filter`: its SQL or its connection name contains the filter,
    // ignoring case; an empty filter passes everything. The filter is used as typed.
    static bool matches(const SQLHistoryEntry &entry, const QString &filter);

    QPushButton *clearHistoryButton() const { return clearHistory_; }
    // The entries listed, top to bottom.
    std::vector<Uuid> shownEntries() const { return shownRows(); }
    // The "Open in New Tab" button of an entry; null when the entry has no row.
    QPushButton *openButton(const Uuid &id) const;

private:
    void syncRows();
    void applyFilter() override;
    QWidget *makeRow(const SQLHistoryEntry &entry);
    void openInNewTab(const QString &sql);

    DatabaseModel &model_;
    QPushButton *clearHistory_ = nullptr;
};

} // namespace velmora
