#pragma once

#include "main_window/filtered_sheet.h"

#include <QString>

#include <vector>

class QPushButton;

namespace velmora {

class DatabaseModel;
struct SavedSQLQuery;

// The saved queries, newest first: filter them by name or SQL, open one in a new query tab, or
// delete one (no confirmation; the sheet stays open). The list follows the model while the
// sheet is open; the filter lives only as long as the sheet.
class SavedSQLQueriesSheet : public FilteredSheet {
    Q_OBJECT

public:
    static constexpr int sqlPreviewLines = 2;

    explicit SavedSQLQueriesSheet(DatabaseModel &model, QWidget *parent = nullptr);

    // Whether a query passes `filter`: its name or its SQL contains the filter, ignoring case;
    // an empty filter passes everything. The filter is used as typed.
    static bool matches(const SavedSQLQuery &query, const QString &filter);

    // The queries listed, top to bottom.
    std::vector<Uuid> shownQueries() const { return shownRows(); }
    // A query's buttons; null when the query has no row.
    QPushButton *openButton(const Uuid &id) const;
    QPushButton *deleteButton(const Uuid &id) const;

private:
    void syncRows();
    void applyFilter() override;
    QWidget *makeRow(const SavedSQLQuery &query);
    void open(const SavedSQLQuery &query);

    DatabaseModel &model_;
};

} // namespace velmora
