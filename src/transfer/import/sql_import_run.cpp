#include "transfer/import/sql_import_run.h"

#include "model/failure_text.h"
#include "transfer/background_work.h"
#include "transfer/backup/sidecar_file.h"
#include "transfer/backup/velmora_backup_integrity.h"
#include "transfer/import/import_session.h"
#include "transfer/import/velmora_streaming_sql_reader.h"
#include "transfer/operation_task.h"
#include "transfer/transfer_progress.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/sql_mode.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// The file the import reads, with its size when the run began: the reader goes no further and
// progress is measured against it. Shared, since the reader works on a worker while the
// coroutine may already have ended.
struct OpenedFile {
    std::shared_ptr<VelmoraStreamingSQLReader> reader;
    std::int64_t size = 0;
};

OpenedFile openFile(const QString &path)
{
    RegularFile file = SidecarFile::open(path);
    const std::int64_t size = file.size();
    // The reader follows the session's SQL mode: it learns how the session reads quoted text
    // before the first statement and after each one that may change it.
    VelmoraStreamingSQLReader::Options options;
    options.quoting = std::nullopt;
    return {std::make_shared<VelmoraStreamingSQLReader>(std::move(file), options), size};
}

// Statements handed to the session together. They are read while the ones before them run, so
// the session does not wait for the reader, nor for the GUI thread between statements; the bounds
// keep what is held at once small whatever the file's size.
constexpr std::size_t batchStatements = 256;
constexpr std::size_t batchBytes = 1024 * 1024;

struct Batch {
    std::vector<std::string> sqls;
    std::vector<std::int64_t> lines;
    std::vector<std::int64_t> bytesRead; // the reader's count once each statement had been read
    std::exception_ptr failure;          // the reader's, met after the statements above
    bool last = false;                   // nothing follows
    // The reader waits, in front of the statement that begins on this line, to be told how the
    // session reads quoted text once the statements above have run.
    std::optional<std::int64_t> quotingWanted;
};

// Runs on a worker: a long line takes the reader seconds, which the window must not wait for.
// A stop ends the batch where it stands; the caller sees the stop itself.
Batch readBatch(VelmoraStreamingSQLReader &reader, const std::stop_token &stop)
{
    Batch batch;
    std::size_t bytes = 0;
    try {
        while (batch.sqls.size() < batchStatements && bytes < batchBytes && !stop.stop_requested()) {
            std::optional<VelmoraStreamingSQLReader::Entry> entry = reader.nextStatement();
            if (!entry) {
                batch.quotingWanted = reader.quotingWanted();
                batch.last = !batch.quotingWanted;
                break;
            }
            bytes += entry->sql.size();
            batch.lines.push_back(entry->line);
            batch.bytesRead.push_back(reader.bytesRead());
            batch.sqls.push_back(std::move(entry->sql));
        }
    } catch (...) {
        batch.failure = std::current_exception();
        batch.last = true;
    }
    return batch;
}

// The bar follows the bytes the reader had taken when each statement was read, which run ahead
// of the statements; while the file is still being read it moves every tenth statement only, so
// that a long file of short statements does not redraw the dialog for each one.
void updateProgress(TransferProgress &progress, const Batch &batch, std::int64_t before, std::size_t completed,
                    std::int64_t size)
{
    std::optional<double> fraction;
    for (std::size_t i = 0; i < completed; ++i) {
        const std::int64_t number = before + std::int64_t(i) + 1;
        if (number % 10 != 0 && batch.bytesRead[i] < size) continue;
        fraction = size > 0 ? std::min(1.0, double(batch.bytesRead[i]) / double(size)) : 1.0;
    }
    if (fraction) progress.setProgress(*fraction);
}

// How the import's session reads quoted text now: backslashes as its last status flags say (the
// server reports NO_BACKSLASH_ESCAPES with every statement's end) and double quotes as its SQL
// mode says. It runs as the statement about to begin would: a session that cannot be reached, or
// that does not tell its mode, is that statement's failure; the reader never guesses.
QCoro::Task<VelmoraStreamingSQLReader::Quoting> sessionQuoting(ImportSession &session, std::int64_t number,
                                                               std::int64_t line)
{
    const auto failed = [number, line](const QString &reason) {
        return VelmoraTransferError(
            transferTr("Statement %1, line %2: %3").arg(number).arg(line).arg(reason).toStdString());
    };
    QueryResult mode;
    try {
        // The LIMIT takes precedence over the session's sql_select_limit, which a file may have
        // set to 0 and which would otherwise leave the answer without its row.
        QFuture<QueryResult> asked = session.run(std::string(sessionModeQuestion));
        mode = co_await asked;
    } catch (...) {
        throw failed(failureText(std::current_exception()));
    }
    if (mode.rows.size() != 1 || mode.rows[0].size() != 1)
        throw failed(transferTr("The server did not say which SQL mode the session is in."));
    VelmoraStreamingSQLReader::Quoting quoting;
    quoting.backslashEscapes = (mode.serverStatus & QueryResult::noBackslashEscapes) == 0;
    quoting.ansiQuotes = sqlModeHolds(mode.rows[0][0], "ANSI_QUOTES");
    co_return quoting;
}

QString runningText(std::int64_t number, std::int64_t line)
{
    return transferTr("Importing statement %1 · line %2").arg(number).arg(line);
}

// Which statement the session has begun, for the status line. The session thread notes each
// start and the GUI thread looks a few times a second: however fast statements go, neither waits
// for the other and the dialog redraws no more often than that.
class StatementTicker {
public:
    static constexpr std::chrono::milliseconds interval{50};

    // Session thread.
    void started(std::int64_t number, std::int64_t line)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        number_ = number;
        line_ = line;
    }

    // GUI thread: the statement begun last, once; none when it was shown already.
    std::optional<std::pair<std::int64_t, std::int64_t>> unseen()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (number_ == shown_) return std::nullopt;
        shown_ = number_;
        return std::pair(number_, line_);
    }

private:
    std::mutex mutex_;
    std::int64_t number_ = 0;
    std::int64_t line_ = 0;
    std::int64_t shown_ = 0;
};

} // namespace

QCoro::Task<> importFile(ImportRequest request, TransferProgress &progress, std::stop_token stop)
{
    const QString &path = request.path;
    progress.setProgress(0);
    progress.setStatus(transferTr("Reading SQL file…"));

    ImportSession session(request.profile, request.database);
    const auto ticker = std::make_shared<StatementTicker>();
    // Stopped before each of the run's last words, which nothing may overwrite.
    QTimer tick;
    tick.setInterval(StatementTicker::interval);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&progress, ticker, stop] {
        const std::optional<std::pair<std::int64_t, std::int64_t>> statement = ticker->unseen();
        // After Cancel the line keeps saying so until the run ends.
        if (statement && !stop.stop_requested()) progress.setStatus(runningText(statement->first, statement->second));
    });
    std::shared_ptr<VelmoraStreamingSQLReader> reader;
    // A batch comes back behind a pointer: awaiting a future copies its value, and one statement
    // may be hundreds of megabytes long.
    const auto readNext = [&reader, stop] {
        return inBackground<std::shared_ptr<Batch>>(
            [reader, stop] { return std::make_shared<Batch>(readBatch(*reader, stop)); });
    };
    std::int64_t count = 0;
    try {
        // Opened first, so that what is no regular file is refused before anything else happens,
        // and the size and time checked at the end of the reading are those from before the checksum.
        QFuture<OpenedFile> opening = inBackground<OpenedFile>([path] { return openFile(path); });
        const OpenedFile opened = co_await opening;
        reader = opened.reader;
        const std::int64_t size = opened.size;
        if (VelmoraBackupIntegrity::hasSidecar(path)) {
            progress.setStatus(transferTr("Verifying SQL backup checksum…"));
            QFuture<void> check = VelmoraBackupIntegrity::verifyInBackground(path, stop);
            co_await check;
        }
        OperationTask::checkCancellation(stop);

        QFuture<std::shared_ptr<Batch>> reading = readNext();
        std::shared_ptr<Batch> next = co_await reading;
        tick.start();
        for (;;) {
            Batch current = std::move(*next);
            next.reset();
            // A read ends with nothing to tell only when a stop cut it short before its first
            // statement. (A stop during the file's last statement still completes the import, and
            // a failure of the reader is still reported as such.)
            if (current.sqls.empty() && !current.last && !current.failure && !current.quotingWanted)
                throw OperationCancelled();
            // The next batch is read while this one runs, unless the reader waits for what this
            // one does to the session.
            const bool readAhead = !current.last && !current.quotingWanted;
            if (!current.sqls.empty()) {
                const std::int64_t before = count;
                auto lines = std::make_shared<const std::vector<std::int64_t>>(current.lines);
                const std::size_t total = current.sqls.size();
                QFuture<NativeMySQLRunner::SequenceOutcome> ran = session.runEach(
                    std::move(current.sqls), stop, [ticker, lines, before](std::size_t i) {
                        ticker->started(before + std::int64_t(i) + 1, (*lines)[i]);
                    });
                // A run that ends early leaves the read to finish alone.
                if (readAhead) reading = readNext();
                const NativeMySQLRunner::SequenceOutcome outcome = co_await ran;

                updateProgress(progress, current, before, outcome.completed, size);
                count += std::int64_t(outcome.completed);
                if (outcome.completed > 0)
                    progress.setLastStatementRun(
                        TransferProgress::StatementPlace{count, current.lines[outcome.completed - 1]});
                if (outcome.failure)
                    throw VelmoraTransferError(transferTr("Statement %1, line %2: %3")
                                                   .arg(count + 1)
                                                   .arg(current.lines[outcome.completed])
                                                   .arg(failureText(outcome.failure))
                                                   .toStdString());
                // Only a stop leaves statements of the batch unrun without a failure.
                if (outcome.completed < total) throw OperationCancelled();
            }
            if (current.failure) std::rethrow_exception(current.failure);
            if (current.last) break;
            if (current.quotingWanted) {
                OperationTask::checkCancellation(stop);
                QCoro::Task<VelmoraStreamingSQLReader::Quoting> asking = sessionQuoting(session, count + 1,
                                                                                        *current.quotingWanted);
                const VelmoraStreamingSQLReader::Quoting quoting = co_await asking;
                // No read is under way: the reader stopped for this.
                reader->setQuoting(quoting);
                reading = readNext();
            }
            next = co_await reading;
        }

        tick.stop();
        progress.setProgress(1);
        progress.setStatus(transferTr("Import complete: %1 statements. Use Verify Restored Database to compare with "
                                      "the export manifest.")
                               .arg(count));
        progress.setEnding(TransferProgress::Ending::completed);
        // Databases the file created belong in the main window's list; nothing waits for it.
        progress.serverDatabasesChanged();
    } catch (const OperationCancelled &) {
        // A stop during the checksum check counts too: the hashing is one of the checkpoints.
        tick.stop();
        progress.setStatus(transferTr("Import cancelled; previously executed statements may remain applied"));
        progress.setEnding(TransferProgress::Ending::stopped);
    } catch (const VelmoraStreamingSQLReader::FileChanged &) {
        tick.stop();
        progress.setStatus(transferTr("Import failed: %1 changed while it was imported. %2 statements ran before the "
                                      "change was found; import the file again once it is complete.")
                               .arg(QFileInfo(path).fileName(), QString::number(count)));
        progress.setEnding(TransferProgress::Ending::failed);
    } catch (...) {
        tick.stop();
        progress.setStatus(transferTr("Import failed: %1").arg(failureText(std::current_exception())));
        progress.setEnding(TransferProgress::Ending::failed);
    }

    // A read still under way keeps the reader until it ends.
    reader.reset();
    QFuture<void> closed = session.close();
    co_await closed;
}

} // namespace velmora
