// The data step of one table: metadata, order, count, the row stream and its check.
#include "model/strict_number.h"
#include "model/utf8_qstring.h"
#include "transfer/export/sql_dump_text.h"
#include "transfer/export/sql_export_run.h"
#include "transfer/export/table_row_select.h"
#include "transfer/transfer_progress.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/native_mysql_runner.h"
#include "wire/utf8.h"
#include "wire/wire_error.h"
#include "wire/wire_messages.h"

#include <QCoro/QCoroFuture>
#include <QLocale>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>
#include <set>

namespace velmora {
namespace {

constexpr std::int64_t kRowsPerUpdate = 500;

// "Table t, column c: ", or "Table t: " when the column is not known: what a failure that
// belongs to one column of a table is prefixed with.
std::string columnPrefix(const std::string &table, const std::string *column)
{
    return "Table " + table + (column ? ", column " + *column : std::string()) + ": ";
}

// A row whose INSERT would be longer than the import can send; raised inside the stream.
struct RowTooLarge : std::exception {
    const char *what() const noexcept override { return "Row too large for the dump"; }
};

// Where the first byte that is not part of well-formed UTF-8 stands; none when all of it is.
std::optional<std::size_t> firstIllFormedByte(std::string_view text)
{
    if (isValidUtf8(asBytes(text))) return std::nullopt;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8CodePoint point = decodeUtf8CodePoint(asBytes(text.substr(at)));
        if (point.value == 0xFFFD && text.substr(at, point.length) != "\xEF\xBF\xBD") return at;
        at += point.length;
    }
    return std::nullopt;
}

// Receives the rows on the session thread. It writes each one between the prefix and suffix
// built once for the table, and every 500 rows (and at the expected last one) leaves the row
// count for the GUI thread, where `context` lives; it touches nothing else. A row that is not
// UTF-8 ends the stream, naming its column: the dump is UTF-8 text, and a repaired value would
// restore as another one.
//
// The count waits in a mailbox rather than in a queued call of its own: the export drains the
// mailbox itself once the stream has ended, before it moves on, so that no late update of this
// table can land after the next table has started (a stream that ends before the export awaits
// it resumes the export at once, ahead of anything still queued).
class RowSink : public std::enable_shared_from_this<RowSink> {
public:
    RowSink(std::shared_ptr<DumpFile> file, std::string prefix, TransferProgress &progress, QObject &context,
            std::size_t index, double total, std::int64_t base, std::int64_t expected, std::string table,
            std::vector<std::string> columns)
        : file_(std::move(file)), prefix_(std::move(prefix)), progress_(&progress), context_(&context), index_(index),
          total_(total), base_(base), expected_(expected), table_(std::move(table)), columns_(std::move(columns))
    {
    }

    void row(std::string_view tuple)
    {
        // QUOTE() leaves a carriage return as it is, and a client that reads the dump as lines
        // of text (the mariadb client does) drops one before a line feed. Only a literal of the
        // row can hold one, so each is written as \r, which reads the same to every client and,
        // under the dump's SQL mode, to the server.
        const std::size_t firstReturn = tuple.find('\r');
        const std::size_t returns =
            firstReturn == std::string_view::npos ? 0 : std::size_t(std::count(tuple.begin(), tuple.end(), '\r'));
        if (prefix_.size() + tuple.size() + returns > std::size_t(TableRowSelect::maxStatementBytes))
            throw RowTooLarge();
        if (const std::optional<std::size_t> bad = firstIllFormedByte(tuple)) {
            const std::size_t value = TableRowSelect::valueIndexAt(tuple, *bad);
            throw VelmoraTransferError(columnPrefix(table_, value < columns_.size() ? &columns_[value] : nullptr)
                                       + "a value is not valid UTF-8. Backup discarded.");
        }
        file_->append(prefix_);
        for (std::size_t at = firstReturn; at != std::string_view::npos; at = tuple.find('\r')) {
            file_->append(tuple.substr(0, at));
            file_->append("\\r");
            tuple.remove_prefix(at + 1);
        }
        file_->append(tuple);
        file_->append(SqlDumpText::insertSuffix);
        const std::int64_t k = ++rows_;
        if (k % kRowsPerUpdate == 0 || k == expected_) leave(k);
    }

    // Applies the count left last, if any; on the GUI thread.
    void applyPending()
    {
        std::optional<std::int64_t> k;
        {
            const std::lock_guard lock(mutex_);
            k.swap(pending_);
        }
        if (!k) return;
        const QLocale locale;
        progress_->setCurrentTableRows(*k);
        progress_->setTransferredRows(base_ + *k);
        progress_->setProgress((double(index_) + double(*k) / double(std::max<std::int64_t>(expected_, 1))) / total_);
        progress_->setStatus(
            QStringLiteral("Exporting %1: %2 / %3 rows")
                .arg(utf8QString(table_), locale.toString(qlonglong(*k)), locale.toString(qlonglong(expected_))));
    }

private:
    void leave(std::int64_t k)
    {
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            wake = !pending_.has_value();
            pending_ = k;
        }
        if (!wake) return; // the call already queued will take the newer count
        QMetaObject::invokeMethod(
            context_, [sink = shared_from_this()] { sink->applyPending(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<DumpFile> file_;
    std::string prefix_;
    TransferProgress *progress_;
    QObject *context_;
    std::size_t index_;
    double total_;
    std::int64_t base_;
    std::int64_t expected_;
    std::string table_;
    std::vector<std::string> columns_;
    std::int64_t rows_ = 0;
    std::mutex mutex_;
    std::optional<std::int64_t> pending_;
};

// Whether a stream failed the way a row too large for the dump makes it fail: the server could
// not render a value (a NULL row, or the warning that says so), or the row outgrew a packet or an
// INSERT the import can send.
bool rowTooLarge(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RowTooLarge &) {
        return true;
    } catch (const MySQLWireError &error) {
        return error.message == wireMessage(WireMessage::NullExportRow).text
               || error.message == wireMessage(WireMessage::ExportRowTooLarge).text
               || isWireMessage(wireMessage(WireMessage::ExportWarning), error.message);
    } catch (...) {
        return false;
    }
}

// The message of a stream that ended on the server's warning.
std::optional<std::string> warningText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MySQLWireError &error) {
        if (isWireMessage(wireMessage(WireMessage::ExportWarning), error.message)) return error.message;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<> exportTableData(SqlExportRun &run, std::size_t index)
{
    using namespace TableRowSelect;
    const ExportRequest &request = run.request;
    TransferProgress &progress = run.progress;
    const std::string &table = request.tables[index];

    QCoro::Task<QueryResult> columnRowsStatement = run.statement(columnsQuery(request.database, table));
    const QueryResult columnRows = co_await columnRowsStatement;
    if (columnRows.rows.empty()) throw VelmoraTransferError("No column metadata for " + table);
    // The server computes generated columns and refuses values for them: they stay out of the
    // column list and the values, and come back by themselves.
    std::vector<Column> columns;
    columns.reserve(columnRows.rows.size());
    for (const ResultRow row : columnRows.rows) {
        std::optional<Column> column = columnOf(row);
        if (column && !column->generated) columns.push_back(std::move(*column));
    }

    QCoro::Task<QueryResult> keyRowsStatement = run.statement(uniqueKeysQuery(request.database, table));
    const QueryResult keyRows = co_await keyRowsStatement;
    QCoro::Task<QueryResult> nullableRowsStatement = run.statement(nullableColumnsQuery(request.database, table));
    const QueryResult nullableRows = co_await nullableRowsStatement;
    std::set<std::string> nullable;
    for (const ResultRow row : nullableRows.rows)
        if (!row.empty()) nullable.emplace(row[0]);
    const std::optional<OrderKey> key = chooseOrderKey(keyRows.rows, nullable);

    QCoro::Task<QueryResult> countRowsStatement = run.statement(countQuery(request.database, table));
    const QueryResult countRows = co_await countRowsStatement;
    std::optional<std::int64_t> counted;
    if (!countRows.rows.empty() && !countRows.rows[0].empty()) counted = StrictNumber::signedInteger(countRows.rows[0][0]);
    if (!counted) throw VelmoraTransferError("Cannot count rows in " + table);
    const std::int64_t expected = *counted;

    progress.setCurrentTableRows(0);
    progress.setCurrentTableExpected(expected);
    run.write(SqlDumpText::snapshotComment(expected, key ? std::optional<std::string>(key->name) : std::nullopt));

    const std::int64_t base = run.rows;
    std::string prefix = SqlDumpText::insertPrefix(table, columnList(columns));
    const std::size_t prefixBytes = prefix.size();
    // The counts arrive in this step's own context, so that none can arrive once it has ended.
    QObject mailbox;
    std::vector<std::string> columnNames;
    columnNames.reserve(columns.size());
    for (const Column &column : columns) columnNames.push_back(column.name);
    auto sink = std::make_shared<RowSink>(run.file, std::move(prefix), progress, mailbox, index, run.total(), base,
                                          expected, table, std::move(columnNames));
    std::exception_ptr failure;
    std::int64_t streamed = 0;
    try {
        QFuture<std::int64_t> stream = NativeMySQLRunner::stream(request.profile, request.database, request.password,
                                                                 rowSelect(request.database, table, columns, key),
                                                                 [sink](std::string_view tuple) { sink->row(tuple); });
        streamed = co_await stream;
    } catch (...) {
        failure = std::current_exception();
    }
    sink->applyPending();

    if (failure) {
        // Say which value did not fit, when the table can hold one that large at all. The stream's
        // failure ended the export's session, so this runs on a new one, outside the snapshot:
        // it only measures.
        std::optional<std::string> oversize;
        if (rowTooLarge(failure) && rowMayExceed(columns, maxStatementBytes - std::int64_t(prefixBytes))) {
            try {
                QCoro::Task<QueryResult> sizesStatement =
                    run.statement(renderedSizeQuery(request.database, table, columns));
                const QueryResult sizes = co_await sizesStatement;
                oversize = oversizeMessage(table, columns, prefixBytes, sizes);
            } catch (...) {
            }
        }
        if (oversize) throw VelmoraTransferError(*oversize);
        if (const std::optional<std::string> warning = warningText(failure)) {
            // The server says what went wrong but not where: find the column whose values
            // changed in the conversion, when that was it.
            std::optional<std::string> column;
            if (const std::optional<std::string> lossy = lossyConversionQuery(request.database, table, columns)) {
                try {
                    QCoro::Task<QueryResult> marksStatement = run.statement(*lossy);
                    const QueryResult marks = co_await marksStatement;
                    column = lossyColumn(columns, marks);
                } catch (...) {
                }
            }
            throw VelmoraTransferError(columnPrefix(table, column ? &*column : nullptr) + *warning);
        }
        std::rethrow_exception(failure);
    }

    run.rows = base + streamed;
    progress.setCurrentTableRows(streamed);
    progress.setTransferredRows(run.rows);
    if (streamed != expected)
        throw VelmoraTransferError("Table " + table + ": expected " + std::to_string(expected) + " rows, streamed "
                                   + std::to_string(streamed) + ". Backup discarded.");
    run.manifestTables.push_back(VelmoraBackupManifest::Table{table, streamed});
    progress.setStatus(QStringLiteral("Exported ") + utf8QString(table) + QStringLiteral(": ")
                       + QString::number(streamed) + QStringLiteral(" rows"));
}

} // namespace velmora
