/*
 * Turns the rows of a tabular EXPLAIN result into translated advice lines, and provides the column
 * lookups that these lines and the plan comparison share. Column names are lower-cased once per
 * plan by lowerCaseColumnNames. Each lookup then goes through planColumn to the first column of
 * that name, and through fieldOf to the cell, which gives empty text for a missing column or a
 * short row. planInsights and indexDiagnostics walk the rows in plan order and test the same few
 * cells, treating an empty cell and NULL alike.
 */
#include "plan/plan_observations.h"

#include <QCoreApplication>
#include <QString>

namespace velmora {
namespace {

// The context the observation and diagnostic lines are translated in.
struct PlanObservations {
    Q_DECLARE_TR_FUNCTIONS(PlanObservations)
};

// Templated over the row type so that a stored row of std::string and a live ResultRow share one
// lookup; the cell is copied out through std::string's constructor.
template <typename Row>
std::string fieldOf(const std::vector<std::string> &lowerCaseColumns, const Row &row, std::string_view lowerCaseName)
{
    const std::optional<std::size_t> column = planColumn(lowerCaseColumns, lowerCaseName);
    // A missing column and a row shorter than the column's position both give the empty text, so
    // callers cannot tell either from a cell that is really empty.
    if (!column || *column >= row.size()) return {};
    return std::string(row[*column]);
}

// The cell's bytes become a QString through QString::fromStdString, which reads them as UTF-8.
QString cell(const std::vector<std::string> &lowerCaseColumns, const ResultRow &row, const char *lowerCaseName)
{
    return QString::fromStdString(fieldOf(lowerCaseColumns, row, lowerCaseName));
}

// The server writes NULL for an absent key or estimate; an empty cell means the same here.
bool isNullOrEmpty(const QString &cell)
{
    // The comparison ignores letter case: "null", "Null" and "NULL" all count. So does the empty
    // text that fieldOf gives for a missing column.
    return cell.isEmpty() || cell.toUpper() == QLatin1String("NULL");
}

} // namespace

std::vector<std::string> lowerCaseColumnNames(const std::vector<std::string> &columns)
{
    std::vector<std::string> lowered;
    lowered.reserve(columns.size());
    // Lower-cased through QString so that letters outside ASCII fold too; positions stay those of
    // the original column list, so an index found here addresses the row directly.
    for (const std::string &name : columns) lowered.push_back(QString::fromStdString(name).toLower().toStdString());
    return lowered;
}

std::optional<std::size_t> planColumn(const std::vector<std::string> &lowerCaseColumns, std::string_view lowerCaseName)
{
    for (std::size_t i = 0; i < lowerCaseColumns.size(); ++i)
        if (lowerCaseColumns[i] == lowerCaseName) return i;
    return std::nullopt;
}

std::string planField(const std::vector<std::string> &lowerCaseColumns, const std::vector<std::string> &row,
                      const std::string &lowerCaseName)
{
    return fieldOf(lowerCaseColumns, row, lowerCaseName);
}

std::string planField(const std::vector<std::string> &lowerCaseColumns, const ResultRow &row,
                      const std::string &lowerCaseName)
{
    return fieldOf(lowerCaseColumns, row, lowerCaseName);
}

QStringList planInsights(const QueryResult &plan, bool useJSON)
{
    QStringList lines;
    // A JSON plan's single cell holds a document rather than step columns, so nothing is read from
    // it.
    if (useJSON || plan.columns.empty()) return lines;
    const std::vector<std::string> columns = lowerCaseColumnNames(plan.columns);
    for (const ResultRow row : plan.rows) {
        const QString table = cell(columns, row, "table");
        // Type is upper-cased and Extra lower-cased so the tests below ignore the server's letter
        // case; for example "index" matches INDEX.
        const QString type = cell(columns, row, "type").toUpper();
        const QString key = cell(columns, row, "key");
        const QString rows = cell(columns, row, "rows");
        const QString extra = cell(columns, row, "extra").toLower();
        const QString subject = table.isEmpty() ? PlanObservations::tr("A query step")
                                                : PlanObservations::tr("Table %1").arg(table);

        // The two scan kinds exclude each other, but every test after them is independent. One
        // step can therefore give up to five lines: scan kind, no key, temporary table, filesort
        // and estimate.
        if (type == QLatin1String("ALL"))
            lines << PlanObservations::tr("%1: full table scan (type=ALL). Check selectivity, predicates and "
                                          "available indexes before considering a new index.")
                         .arg(subject);
        else if (type == QLatin1String("INDEX"))
            lines << PlanObservations::tr("%1: full index scan (type=index). This is not necessarily a problem "
                                          "for small tables or covering indexes.")
                         .arg(subject);
        // A plan without a key column leaves key empty in every row, so every step then gets this
        // line.
        if (isNullOrEmpty(key))
            lines << PlanObservations::tr("%1: no index selected for this step. An index is not always "
                                          "beneficial.")
                         .arg(subject);
        // These are substring tests on the lower-cased Extra text, so "Using temporary; Using
        // filesort" gives both lines.
        if (extra.contains(QLatin1String("using temporary")))
            lines << PlanObservations::tr("%1: temporary table may be used for grouping, sorting or other "
                                          "operations.")
                         .arg(subject);
        if (extra.contains(QLatin1String("using filesort")))
            lines << PlanObservations::tr("%1: additional sort operation indicated (Using filesort).").arg(subject);
        // The estimate as the server wrote it: no parsing, no digit grouping.
        if (!isNullOrEmpty(rows))
            lines << PlanObservations::tr("%1: optimizer estimates %2 rows examined for this step.").arg(subject, rows);
    }
    return lines;
}

QStringList indexDiagnostics(const QueryResult &plan, bool useJSON)
{
    QStringList lines;
    if (useJSON || plan.columns.empty()) return lines;
    const std::vector<std::string> columns = lowerCaseColumnNames(plan.columns);
    for (const ResultRow row : plan.rows) {
        const QString table = cell(columns, row, "table");
        const QString type = cell(columns, row, "type").toUpper();
        const QString key = cell(columns, row, "key");
        const QString candidates = cell(columns, row, "possible_keys");
        const QString subject = table.isEmpty() ? PlanObservations::tr("Query step")
                                                : PlanObservations::tr("Table %1").arg(table);

        // The branches exclude each other, so a step gives at most one line. A full scan is
        // described only by its candidate list, and the no-index line covers only steps that are
        // not full scans.
        if (type == QLatin1String("ALL") && !isNullOrEmpty(candidates))
            lines << PlanObservations::tr("%1: full scan despite candidate indexes [%2]. Review predicate "
                                          "selectivity and statistics.")
                         .arg(subject, candidates);
        else if (type == QLatin1String("ALL"))
            lines << PlanObservations::tr("%1: full scan with no candidate index listed. Inspect WHERE/JOIN "
                                          "predicates before considering an index.")
                         .arg(subject);
        else if (isNullOrEmpty(key))
            lines << PlanObservations::tr("%1: optimizer did not select an index. This may be optimal for "
                                          "small tables.")
                         .arg(subject);
    }
    return lines;
}

} // namespace velmora
