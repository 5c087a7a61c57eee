#include "plan/plan_comparison.h"

#include "model/strict_number.h"
#include "model/utf8_qstring.h"
#include "plan/plan_observations.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string_view>

namespace velmora {
namespace {

// The context the verdicts, step lines and report headings are translated in.
struct PlanComparison {
    Q_DECLARE_TR_FUNCTIONS(PlanComparison)
};

// Column names of the tabular EXPLAIN, printed in the lines exactly as written here.
const char *const comparedFields[] = {"type", "key", "possible_keys", "rows", "filtered", "Extra"};

// The stand-in for a field that a step does not have: no such column, or a short row.
constexpr const char *missingValue = "\u2014";

// Exact texts: letter case and blanks count, and an empty connection name (no profile) matches
// only snapshots taken without one.
bool isTakenFor(const VelmoraPlanSnapshot &snapshot, const PlanSubject &subject)
{
    return snapshot.statement == subject.statement && snapshot.database == subject.database
           && snapshot.connectionName == subject.connectionName;
}

template <typename Rows>
std::optional<std::int64_t> sumEstimates(const std::vector<std::string> &columns, const Rows &rows)
{
    const std::optional<std::size_t> column = planColumn(lowerCaseColumnNames(columns), "rows");
    if (!column) return std::nullopt;
    // Wide enough that no number of 64-bit cells overflows it: a total that fits 64 bits is
    // given even when a running sum would have left them on the way. A total that does not fit
    // gives no value, so the comparison leaves its estimate sentence out rather than print a
    // wrapped or clamped number.
    __int128 sum = 0;
    bool parsed = false;
    for (const auto &row : rows) {
        if (*column >= row.size()) continue;
        if (const std::optional<std::int64_t> value = StrictNumber::signedInteger(row[*column])) {
            sum += *value;
            parsed = true;
        }
    }
    if (!parsed || sum > std::numeric_limits<std::int64_t>::max() || sum < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return static_cast<std::int64_t>(sum);
}

// The cell of the first column named `field` in any letter case, or the em dash.
template <typename Row>
std::string stepValue(const std::vector<std::string> &lowerCaseColumns, const Row &row, const char *field)
{
    const std::optional<std::size_t> column = planColumn(lowerCaseColumns,
                                                         QString::fromLatin1(field).toLower().toStdString());
    if (!column || *column >= row.size()) return missingValue;
    return std::string(row[*column]);
}

} // namespace

std::vector<VelmoraPlanSnapshot> matchingSnapshots(const std::vector<VelmoraPlanSnapshot> &snapshots,
                                                   const PlanSubject &subject)
{
    std::vector<VelmoraPlanSnapshot> matching;
    std::copy_if(snapshots.begin(), snapshots.end(), std::back_inserter(matching),
                 [&](const VelmoraPlanSnapshot &snapshot) { return isTakenFor(snapshot, subject); });
    return matching;
}

std::optional<VelmoraPlanSnapshot> planBaseline(const std::vector<VelmoraPlanSnapshot> &snapshots,
                                                const PlanSubject &subject, const std::optional<Uuid> &baselineID)
{
    if (!baselineID) return std::nullopt;
    const auto chosen = std::find_if(snapshots.begin(), snapshots.end(), [&](const VelmoraPlanSnapshot &snapshot) {
        return snapshot.id == *baselineID && isTakenFor(snapshot, subject);
    });
    if (chosen == snapshots.end()) return std::nullopt;
    return *chosen;
}

std::optional<std::int64_t> estimatedRows(const std::vector<std::string> &columns,
                                          const std::vector<std::vector<std::string>> &rows)
{
    return sumEstimates(columns, rows);
}

std::optional<std::int64_t> estimatedRows(const std::vector<std::string> &columns, const ResultRows &rows)
{
    return sumEstimates(columns, rows);
}

std::optional<QString> comparisonText(const std::optional<VelmoraPlanSnapshot> &baseline, const QueryResult &plan,
                                      bool useJSON)
{
    if (!baseline || plan.columns.empty()) return std::nullopt;
    if (baseline->format != planFormatText(useJSON))
        return PlanComparison::tr("Baseline format differs from the current plan. Select a matching format.");
    if (useJSON)
        return plan.rows == baseline->resultRows
                   ? PlanComparison::tr("JSON plan unchanged from baseline.")
                   : PlanComparison::tr("JSON plan differs from baseline. Inspect the plan text for details.");

    const bool unchanged = baseline->columnNames == plan.columns && plan.rows == baseline->resultRows;
    QString text = unchanged ? PlanComparison::tr("Plan unchanged from baseline.")
                             : PlanComparison::tr("Plan changed since baseline.");
    const std::optional<std::int64_t> before = estimatedRows(baseline->columnNames, baseline->resultRows);
    const std::optional<std::int64_t> after = estimatedRows(plan.columns, plan.rows);
    if (before && after)
        text += PlanComparison::tr(" Estimated rows across steps: %1 \u2192 %2.")
                    .arg(QString::number(*before), QString::number(*after));
    text += PlanComparison::tr(" Estimates are not measured query timings.");
    return text;
}

QStringList stepComparison(const std::optional<VelmoraPlanSnapshot> &baseline, const QueryResult &plan, bool useJSON)
{
    QStringList lines;
    if (!baseline || useJSON || baseline->format != planFormatText(false) || plan.columns.empty()) return lines;
    const std::vector<std::string> beforeColumns = lowerCaseColumnNames(baseline->columnNames);
    const std::vector<std::string> afterColumns = lowerCaseColumnNames(plan.columns);
    const std::size_t beforeCount = baseline->resultRows.size();
    const std::size_t afterCount = plan.rows.size();
    // Steps pair by position, not by table: a reordered join reads as changed steps.
    for (std::size_t i = 0; i < std::max(beforeCount, afterCount); ++i) {
        const QString number = QString::number(i + 1);
        if (i >= afterCount) {
            lines << PlanComparison::tr("Step %1: previous optimizer step removed.").arg(number);
            continue;
        }
        if (i >= beforeCount) {
            lines << PlanComparison::tr("Step %1: new optimizer step added.").arg(number);
            continue;
        }
        const std::vector<std::string> &before = baseline->resultRows[i];
        const ResultRow after = plan.rows[i];
        const QString header = PlanComparison::tr("Step %1 (%2 \u2192 %3)")
                                   .arg(number, utf8QString(stepValue(beforeColumns, before, "table")),
                                        utf8QString(stepValue(afterColumns, after, "table")));
        for (const char *field : comparedFields) {
            const std::string was = stepValue(beforeColumns, before, field);
            const std::string is = stepValue(afterColumns, after, field);
            if (was != is)
                lines << PlanComparison::tr("%1: %2 changed from %3 to %4.")
                             .arg(header, QString::fromLatin1(field), utf8QString(was), utf8QString(is));
        }
    }
    return lines;
}

QString diagnosticReport(const QString &normalizedStatement, const QStringList &insights,
                         const QStringList &diagnostics, const std::optional<QString> &comparison,
                         const QStringList &steps)
{
    const QChar lineFeed = u'\n';
    const QStringList parts{
        PlanComparison::tr("SQL:"),
        normalizedStatement,
        QString(),
        PlanComparison::tr("Plan observations:"),
        insights.isEmpty() ? PlanComparison::tr("None") : insights.join(lineFeed),
        QString(),
        PlanComparison::tr("Index analysis:"),
        diagnostics.isEmpty() ? PlanComparison::tr("None (or JSON format selected)") : diagnostics.join(lineFeed),
        QString(),
        PlanComparison::tr("Baseline comparison:"),
        comparison ? *comparison : PlanComparison::tr("No baseline selected"),
        QString(),
        PlanComparison::tr("Changed plan steps:"),
        steps.isEmpty() ? PlanComparison::tr("None") : steps.join(lineFeed),
        QString(),
        PlanComparison::tr("These are optimizer estimates, not measured query performance."),
    };
    return parts.join(lineFeed);
}

QString copyablePlan(const QueryResult &plan, bool useJSON)
{
    if (useJSON) return plan.rows.empty() || plan.rows[0].empty() ? QString() : utf8QString(plan.rows[0][0]);

    // Cells go out as they are: a tab or line break inside one is not escaped.
    const auto appendJoined = [](std::string &out, const auto &cells) {
        bool first = true;
        for (const auto &cell : cells) {
            if (!first) out += '\t';
            out.append(cell);
            first = false;
        }
    };
    std::string text;
    appendJoined(text, plan.columns);
    for (const ResultRow row : plan.rows) {
        text += '\n';
        appendJoined(text, row);
    }
    return QString::fromStdString(text);
}

} // namespace velmora
