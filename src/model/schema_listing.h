#pragma once

#include "wire/query_result.h"

#include <QString>
#include <QStringList>

#include <string>

namespace velmora {

// The statements of a schema load and what their rows become in the model's schema maps.
// Every name reaches a statement through the shared quoting helpers, so no name, whatever it
// holds, can change what a statement means.
namespace SchemaListing {

// The table listing: one row per table, its name and its kind ("BASE TABLE", "VIEW", …).
std::string tableListingStatement(const QString &database);
// The column listing: (table name, column name) rows in table order, then column order.
std::string columnListingStatement(const QString &database);
// The first rows of a table, for the editor.
QString tablePreviewStatement(const QString &database, const QString &table, qint64 rowLimit);

struct Tables {
    QStringList tables; // every kind but exactly "VIEW": system views count as tables
    QStringList views;
};

// Rows in the server's order; a row without cells is skipped, a row with one cell is a table.
Tables splitTableListing(const ResultRows &rows);

// Every column name and every "<table>.<column>" once, ascending by the code points of their
// canonically composed forms. Of names that differ only in composition the first one listed is
// kept as it came. Rows with fewer than two cells are skipped.
QStringList columnCompletions(const ResultRows &rows);

} // namespace SchemaListing

} // namespace velmora
