/*
 * Validates a restored database against the manifest kept beside a dump. validateRestore reads the
 * manifest, refuses it when it names another database, verifies the checksum file on a pool thread
 * when one exists, and then asks checksOf for one ObjectCheck per object. It runs their statements
 * one after another through the request's executor. judged() interprets each result, problem lines
 * gather in check order, and reportOf() builds the report stored on the progress object with the
 * status and ending.
 */
#include "transfer/backup/restore_validation_run.h"

#include "model/failure_text.h"
#include "model/strict_number.h"
#include "model/utf8_qstring.h"
#include "transfer/backup/velmora_backup_integrity.h"
#include "transfer/backup/velmora_backup_manifest.h"
#include "transfer/operation_task.h"
#include "transfer/transfer_progress.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/sql_quoting.h"

#include <QCoro/QCoroFuture>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

// One object of the manifest and how it is checked.
struct ObjectCheck {
    // Shown as the progress status while this object is being checked.
    QString status;
    // The start of its problem line, before ": ".
    QString label;
    // None for a routine kind that never reaches the server.
    std::optional<std::string> statement;
    // Tables only: whether the result is a count, and the count the manifest recorded.
    bool countsRows = false;
    // None when the manifest recorded no count; then any count the server returns is accepted.
    std::optional<std::int64_t> rows;
};

// Every object in check order: tables, views, triggers, routines, each in manifest order.
std::vector<ObjectCheck> checksOf(const VelmoraBackupManifest &manifest, const std::string &database)
{
    // Every statement names its object qualified with the run's database, so it does not rely on
    // whichever database the connection has selected.
    const auto qualified = [&](const std::string &name) { return quoteQualifiedName(database, name); };
    std::vector<ObjectCheck> checks;
    for (const VelmoraBackupManifest::Table &table : manifest.tables) {
        const QString name = utf8QString(table.name);
        // Only tables set countsRows, and their label is the bare table name.
        checks.push_back({transferTr("Validating table %1").arg(name), name,
                          "SELECT COUNT(*) FROM " + qualified(table.name), true, table.rows});
    }
    for (const std::string &view : manifest.views) {
        const QString name = utf8QString(view);
        checks.push_back({transferTr("Validating view %1").arg(name), transferTr("View %1").arg(name),
                          "SHOW CREATE VIEW " + qualified(view), false, std::nullopt});
    }
    for (const std::string &trigger : manifest.triggers) {
        const QString name = utf8QString(trigger);
        checks.push_back({transferTr("Validating trigger %1").arg(name), transferTr("Trigger %1").arg(name),
                          "SHOW CREATE TRIGGER " + qualified(trigger), false, std::nullopt});
    }
    for (const VelmoraBackupManifest::Routine &routine : manifest.routines) {
        // The kind is shown as the manifest gives it, but only a known keyword goes into SQL.
        const QString shown = QStringLiteral("%1 %2").arg(utf8QString(routine.kind), utf8QString(routine.name));
        const std::optional<std::string> keyword = VelmoraBackupManifest::routineKeyword(routine.kind);
        // An unknown kind gets no statement, and validateRestore then reports it as unsupported
        // without contacting the server.
        checks.push_back({transferTr("Validating %1").arg(shown), shown,
                          keyword ? std::optional<std::string>("SHOW CREATE " + *keyword + " " + qualified(routine.name))
                                  : std::nullopt,
                          false, std::nullopt});
    }
    return checks;
}

// When there are no problems, every check ran to the end, so `counted` equals the number of
// manifest objects in the PASS line.
QString reportOf(const QStringList &problems, int counted)
{
    if (problems.isEmpty())
        return transferTr("PASS: %1 objects checked. Counts and object existence match the manifest.")
            .arg(counted);
    return transferTr("FAILED: %1 mismatches:\n").arg(problems.size()) + problems.join(QLatin1Char('\n'));
}

// The problem line of one object whose statement succeeded, if there is one; `ranToEnd` tells
// whether the object counts as checked.
std::optional<QString> judged(const ObjectCheck &check, const QueryResult &result, bool &ranToEnd)
{
    // Set first so that both returns that find nothing wrong count the object as checked.
    ranToEnd = true;
    if (!check.countsRows) return std::nullopt; // the object exists: that is all a SHOW CREATE shows
    // The count comes from the first cell of the first row; an empty result, or a cell that
    // signedInteger does not accept, gives no count.
    const std::optional<std::int64_t> count = !result.rows.empty() && !result.rows[0].empty()
                                                  ? StrictNumber::signedInteger(result.rows[0][0])
                                                  : std::nullopt;
    if (!count) {
        ranToEnd = false;
        return transferTr("%1: count unavailable").arg(check.label);
    }
    // Example: with 10 recorded and 9 found for table orders, the line reads "orders: expected 10,
    // found 9 rows".
    if (check.rows && *check.rows != *count)
        return transferTr("%1: expected %2, found %3 rows")
            .arg(check.label, QString::number(*check.rows), QString::number(*count));
    return std::nullopt;
}

} // namespace

QCoro::Task<> validateRestore(RestoreValidationRequest request, TransferProgress &progress,
                              std::stop_token stop)
{
    const QString &dump = request.dump;
    const std::string &database = request.database;
    // Both are reset first so that a previous run's progress and report never show beside this
    // run's status.
    progress.setProgress(0);
    progress.setLastVerificationReport(QString());
    try {
        const VelmoraBackupManifest manifest = VelmoraBackupManifest::read(dump);
        // Throws into the catch-all below, so a manifest for another database ends the run as
        // failed before any statement reaches the server.
        if (manifest.database != database)
            throw VelmoraTransferError(transferTr("Manifest is for database %1, but %2 is selected.")
                                           .arg(utf8QString(manifest.database), utf8QString(database))
                                           .toStdString());
        // Without a checksum file the dump check is skipped, not failed; with one, a mismatch or a
        // cancellation leaves the await as an exception and ends the run.
        if (VelmoraBackupIntegrity::hasSidecar(dump)) {
            progress.setStatus(transferTr("Verifying SQL checksum…"));
            QFuture<void> checksum = VelmoraBackupIntegrity::verifyInBackground(dump, stop);
            co_await checksum;
        }

        const std::vector<ObjectCheck> checks = checksOf(manifest, database);
        // At least 1 so that an empty manifest never divides by zero; with 4 checks, progress
        // moves through 0.25, 0.5, 0.75 and 1.
        const double total = double(std::max<std::size_t>(checks.size(), 1));
        QStringList problems;
        int counted = 0;
        for (const ObjectCheck &check : checks) {
            // Looked at only between objects, so a statement already sent is awaited to its end
            // before a stop takes effect.
            OperationTask::checkCancellation(stop);
            progress.setStatus(check.status);
            bool ranToEnd = true;
            std::optional<QString> problem;
            if (!check.statement) {
                problem = transferTr("%1: Unsupported routine kind").arg(check.label);
            } else {
                try {
                    // Each statement is awaited before the next starts, so the server sees one
                    // statement at a time in check order.
                    QCoro::Task<QueryResult> statement = request.execute(*check.statement);
                    const QueryResult result = co_await statement;
                    problem = judged(check, result, ranToEnd);
                } catch (...) {
                    // A missing object or a lost server is one line of the report, not the end.
                    problem = QStringLiteral("%1: %2").arg(check.label, failureText(std::current_exception()));
                }
            }
            if (problem) problems << *problem;
            // A table whose count was unavailable does not move the bar or join the PASS total;
            // the bar still reaches 1 after the loop.
            if (ranToEnd) progress.setProgress(++counted / total);
        }

        progress.setProgress(1);
        progress.setLastVerificationReport(reportOf(problems, counted));
        progress.setStatus(problems.isEmpty()
                               ? transferTr("Restore validation passed")
                               : transferTr("Restore validation found %1 problems").arg(problems.size()));
        // Completed even when problems were found: the run itself finished, and the problems are
        // in the report and the status.
        progress.setEnding(TransferProgress::Ending::completed);
    } catch (const OperationCancelled &) {
        // The checksum's hashing looks at the stop too.
        progress.setStatus(transferTr("Validation cancelled"));
        progress.setEnding(TransferProgress::Ending::stopped);
    } catch (...) {
        // Reached by a manifest that cannot be read or decoded, a database mismatch, or a checksum
        // failure other than a stop.
        progress.setStatus(transferTr("Validation failed: %1").arg(failureText(std::current_exception())));
        progress.setEnding(TransferProgress::Ending::failed);
    }
}

} // namespace velmora
