// The data step of one table: metadata, order, count, the row stream and its check.
#include "model/utf8_qstring.h"
#include "transfer/sql_dump_text.h"
#include "transfer/sql_export_run.h"
#include "transfer/table_row_select.h"
#include "transfer/transfer_controller.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/native_mysql_runner.h"

#include <QCoro/QCoroFuture>
#include <QLocale>
#include <QMetaObject>

#include <cstdint>
#include <set>

namespace velmora {
namespace {

// Row updates are posted once per this many rows, which bounds the work queued on the controller's
// thread.
constexpr std::int64_t kRowsPerUpdate = 500;

// Receives the rows on the session thread. It writes each one between the prefix and suffix
// built once for the table, and every 500 rows (and at the expected last one) posts copies of
// its counters to the controller's thread; it touches nothing else.
class RowSink {
public:
    // `base` is the count of rows exported before this table, `expected` is this table's COUNT(*),
    // and `total` is the run's total that is used as the progress divisor.
    RowSink(std::shared_ptr<DumpFile> file, std::string prefix, TransferController &controller, std::size_t index,
            double total, std::int64_t base, std::int64_t expected, QString table)
        : file_(std::move(file)), prefix_(std::move(prefix)), controller_(&controller), index_(index), total_(total),
          base_(base), expected_(expected), table_(std::move(table))
    {
    }

    // Writes one INSERT per row. Example: "INSERT INTO `t` (`a`, `b`) VALUES " + "(1,'x')" +
    // ";\n". With 1200 rows expected, updates are posted at 500, 1000 and 1200.
    void row(std::string_view tuple)
    {
        file_->append(prefix_);
        file_->append(tuple);
        file_->append(SqlDumpText::insertSuffix);
        const std::int64_t k = ++rows_;
        if (k % kRowsPerUpdate == 0 || k == expected_) post(k);
    }

private:
    void post(std::int64_t k) const
    {
        // The lambda captures copies rather than `this`, so it does not depend on the sink still
        // existing when it runs. Example: index 1, k 500, expected 1000 and total 4 give (1 + 0.5)
        // / 4 = 0.375, and max(expected, 1) avoids a division by zero for an empty table.
        QMetaObject::invokeMethod(
            controller_,
            [controller = controller_, k, base = base_, index = index_, expected = expected_, total = total_,
             table = table_] {
                const QLocale locale;
                controller->setCurrentTableRows(k);
                controller->setTransferredRows(base + k);
                controller->setProgress((double(index) + double(k) / double(std::max<std::int64_t>(expected, 1)))
                                        / total);
                controller->setStatus(
                    QStringLiteral("Exporting %1: %2 / %3 rows")
                        .arg(table, locale.toString(qlonglong(k)), locale.toString(qlonglong(expected))));
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<DumpFile> file_;
    std::string prefix_;
    TransferController *controller_;
    std::size_t index_;
    double total_;
    std::int64_t base_;
    std::int64_t expected_;
    QString table_;
    // Only `row` changes this counter, and `row` runs on the session thread.
    std::int64_t rows_ = 0;
};

} // namespace

QCoro::Task<> exportTableData(SqlExportRun &run, std::size_t index)
{
    using namespace TableRowSelect;
    TransferController &controller = run.controller;
    const std::string &table = run.tables[index];

    QCoro::Task<QueryResult> columnRowsStatement = run.statement(columnsQuery(run.database, table));
    const QueryResult columnRows = co_await columnRowsStatement;
    // A table with no rows in information_schema.COLUMNS fails the export instead of giving an
    // empty tuple. The columns keep their ordinal order, which sets both the column list and the
    // tuple order.
    if (columnRows.rows.empty()) throw VelmoraTransferError("No column metadata for " + table);
    std::vector<Column> columns;
    columns.reserve(columnRows.rows.size());
    for (const ResultRow row : columnRows.rows) columns.push_back(Column{std::string(row[0]), std::string(row[1])});

    QCoro::Task<QueryResult> keyRowsStatement = run.statement(uniqueKeysQuery(run.database, table));
    const QueryResult keyRows = co_await keyRowsStatement;
    QCoro::Task<QueryResult> nullableRowsStatement = run.statement(nullableColumnsQuery(run.database, table));
    const QueryResult nullableRows = co_await nullableRowsStatement;
    std::set<std::string> nullable;
    for (const ResultRow row : nullableRows.rows)
        if (!row.empty()) nullable.emplace(row[0]);
    // Nullable columns rule out a key, since the ORDER BY over them would not fix one order for
    // every row.
    const std::optional<OrderKey> key = chooseOrderKey(keyRows.rows, nullable);

    QCoro::Task<QueryResult> countRowsStatement = run.statement(countQuery(run.database, table));
    const QueryResult countRows = co_await countRowsStatement;
    std::optional<std::int64_t> counted;
    if (!countRows.rows.empty() && !countRows.rows[0].empty()) counted = parseCount(countRows.rows[0][0]);
    // A missing cell or text that is not an integer fails the table; the count is needed to check
    // the stream.
    if (!counted) throw VelmoraTransferError("Cannot count rows in " + table);
    const std::int64_t expected = *counted;

    controller.setCurrentTableRows(0);
    controller.setCurrentTableExpected(expected);
    run.write(SqlDumpText::snapshotComment(expected, key ? std::optional<std::string>(key->name) : std::nullopt));

    // `base` is read before streaming so that the sink's posts add to it. The callback holds the
    // sink's shared_ptr and keeps it alive for the whole stream.
    const std::int64_t base = controller.transferredRows();
    auto sink = std::make_shared<RowSink>(run.file, SqlDumpText::insertPrefix(table, columnList(columns)), controller,
                                          index, run.total(), base, expected, utf8QString(table));
    QFuture<std::int64_t> stream = NativeMySQLRunner::stream(run.profile, run.database, run.password,
                                                             rowSelect(run.database, table, columns, key),
                                                             [sink](std::string_view tuple) { sink->row(tuple); });
    const std::int64_t streamed = co_await stream;

    // The final counts are set here after the stream, covering rows after the last post.
    controller.setCurrentTableRows(streamed);
    controller.setTransferredRows(base + streamed);
    // A mismatch throws, and exportSQL then discards the dump file.
    if (streamed != expected)
        throw VelmoraTransferError("Table " + table + ": expected " + std::to_string(expected) + " rows, streamed "
                                   + std::to_string(streamed) + ". Backup discarded.");
    run.manifestTables.push_back(VelmoraBackupManifest::Table{table, streamed});
    controller.setStatus(QStringLiteral("Exported %1: %2 rows").arg(utf8QString(table)).arg(streamed));
}

} // namespace velmora
