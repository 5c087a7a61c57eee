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
struct SavedSQLQuery;

// The saved queries, newest first: filter them by name or SQL, open one in a new query tab, or
// delete one (no confirmation; the sheet stays open). The list follows the model while the
// sheet is open; the filter lives only as long as the sheet.
class SavedSQLQueriesSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sqlPreviewLines = 2;

    explicit SavedSQLQueriesSheet(DatabaseModel &model, QWidget *parent = nullptr);

    // Whether a query passes `filter`: its name or its SQL contains the filter, ignoring case;
    // an empty filter passes everything. The filter is used as typed.
    static bool matches(const SavedSQLQuery &query, const QString &filter);

    const QString &filter() const { return filter_; }
    QLineEdit *filterField() const { return filterField_; }
    QPushButton *doneButton() const { return done_; }
    // The queries listed, top to bottom.
    std::vector<Uuid> shownQueries() const;
    // A query's row and its buttons; null when the query has no row.
    QWidget *row(const Uuid &id) const;
    QPushButton *openButton(const Uuid &id) const;
    QPushButton *deleteButton(const Uuid &id) const;

private:
    void syncRows();
    void applyFilter();
    QWidget *makeRow(const SavedSQLQuery &query);
    void open(const SavedSQLQuery &query);

    DatabaseModel &model_;
    QString filter_;
    QLineEdit *filterField_ = nullptr;
    QPushButton *done_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    // Saved queries are never edited, only added and deleted: one row per query, built once.
    std::unordered_map<Uuid, QWidget *> rowByID_;
    std::vector<Uuid> order_;
};

} // namespace velmora
