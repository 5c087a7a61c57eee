// The SQL export of one large table against what it cannot beat and against its peer. Builds a
// table of 8 mixed columns (1,000,000 rows unless told otherwise) in a scratch database, then in
// each round:
//   ours  - the export through the transfer dialog's controller: structure and data, with the
//           checksum file and the manifest, into a scratch folder;
//   limit - the same row select through the mariadb client (--batch --quick --raw) to /dev/null,
//           plus sha256sum of our dump: the server's rendering and one read of the file;
//   peer  - mariadb-dump --single-transaction of the database into the same folder.
// Prints each round, the best of each side, ours/limit (goal at most 1.25), ours/peer, both
// dumps' sizes and the peak memory of this process during our export of a table a tenth of the
// size and of the full one (it should not grow with the table).
//
//   sql_export_bench [rows]
//
// The server comes from VELMORA_BENCH_HOST, _PORT, _USER, _PASSWORD and _NOPW_USER (an account
// without a password, so the export reads no keyring); bench/run_sql_export_bench sets them.

#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "transfer/dialog/transfer_controller.h"
#include "transfer/export/table_row_select.h"
#include "wire/native_mysql_runner.h"
#include "wire/sql_quoting.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace velmora;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;
constexpr const char *kDatabase = "velmora_export_bench";

std::string env(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Peak resident memory since the last reset, in MiB.
double peakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

class FixedChooser : public FileChooser {
public:
    explicit FixedChooser(QString destination) : destination_(std::move(destination)) {}
    std::optional<QString> chooseFileToOpen(const OpenFileRequest &) override { return std::nullopt; }
    std::optional<QString> chooseDestination(const SaveFileRequest &) override { return destination_; }

private:
    QString destination_;
};

struct Server {
    std::string host = env("VELMORA_BENCH_HOST", "127.0.0.1");
    std::int64_t port = std::atoll(env("VELMORA_BENCH_PORT", "3306").c_str());
    std::string user = env("VELMORA_BENCH_USER", "velmora");
    std::string password = env("VELMORA_BENCH_PASSWORD", "velmora-pw");
    std::string noPasswordUser = env("VELMORA_BENCH_NOPW_USER", "velmora_nopw");

    ConnectionProfile admin() const
    {
        ConnectionProfile p;
        p.name = "Bench administrator";
        p.host = host;
        p.port = port;
        p.username = user;
        return p;
    }

    QueryResult run(const std::string &sql) const
    {
        static const ConnectionProfile profile = admin();
        QFuture<QueryResult> future = NativeMySQLRunner::run(profile, "", password, sql);
        future.waitForFinished();
        return future.result();
    }

    QStringList clientArguments() const
    {
        return {QStringLiteral("--no-defaults"),
                QStringLiteral("--protocol=tcp"),
                QStringLiteral("--host=%1").arg(QString::fromStdString(host)),
                QStringLiteral("--port=%1").arg(port),
                QStringLiteral("--user=%1").arg(QString::fromStdString(user)),
                QStringLiteral("--password=%1").arg(QString::fromStdString(password))};
    }
};

void makeTable(const Server &server, const std::string &table, std::int64_t rows)
{
    const std::string t = quoteIdentifier(kDatabase) + "." + quoteIdentifier(table);
    server.run("DROP TABLE IF EXISTS " + t);
    server.run("CREATE TABLE " + t
               + " (id int NOT NULL PRIMARY KEY, qty bigint NOT NULL, score int, ratio double, price "
                 "decimal(12,2), at datetime, label varchar(64), tag varbinary(16)) ENGINE=InnoDB");
    server.run("INSERT INTO " + t
               + " SELECT seq, seq * 7919, IF(seq % 10 = 0, NULL, seq % 1000), seq / 3.0, "
                 "(seq % 100000) / 100, '2020-01-01' + INTERVAL seq SECOND, CONCAT('item ', seq, ' it''s \\\\ ok'), "
                 "UNHEX(MD5(seq)) FROM "
               + quoteIdentifier(kDatabase) + ".seq_1_to_" + std::to_string(rows));
}

// Our export of `table` into `destination`; returns the seconds it took, or a negative number.
double exportWithVelmora(const Server &server, const QString &table, const QString &destination)
{
    ConnectionProfile profile = server.admin();
    profile.name = "Bench";
    profile.username = server.noPasswordUser;
    SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
    DatabaseModel model;
    TransferController controller(model);
    controller.setFileChooser(std::make_unique<FixedChooser>(destination));
    controller.setDatabase(QString::fromLatin1(kDatabase));
    controller.setAvailableTables({table});
    controller.setSelectedTables({table});
    QFile::remove(destination);
    const Clock::time_point start = Clock::now();
    controller.chooseExportDestination();
    while (controller.operationRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = secondsSince(start);
    if (!controller.status().startsWith(QStringLiteral("Export complete"))) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(controller.status()));
        return -1;
    }
    return seconds;
}

double runProcess(const QString &program, const QStringList &arguments, const QString &output)
{
    QProcess process;
    process.setStandardOutputFile(output);
    const Clock::time_point start = Clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return -1;
    }
    return secondsSince(start);
}

std::string rowSelectOf(const Server &server, const std::string &table)
{
    const QueryResult columns = server.run(TableRowSelect::columnsQuery(kDatabase, table));
    std::vector<TableRowSelect::Column> list;
    for (const ResultRow row : columns.rows)
        if (std::optional<TableRowSelect::Column> column = TableRowSelect::columnOf(row); column && !column->generated)
            list.push_back(std::move(*column));
    return TableRowSelect::rowSelect(kDatabase, table, list, TableRowSelect::OrderKey{"PRIMARY", {"id"}});
}

} // namespace

int main(int argc, char **argv)
{
    // The scratch account has no password: keep the export from asking a keyring for one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: sql_export_bench [rows]\n");
        return 2;
    }
    const Server server;
    QTemporaryDir scratch;
    const QString ours = scratch.filePath(QStringLiteral("ours.sql"));
    const QString peer = scratch.filePath(QStringLiteral("peer.sql"));

    std::printf("building %lld and %lld rows of 8 columns...\n", (long long)(rows / 10), (long long)rows);
    server.run(std::string("CREATE DATABASE IF NOT EXISTS ") + kDatabase);
    makeTable(server, "small", rows / 10);
    makeTable(server, "t", rows);

    resetPeak();
    if (exportWithVelmora(server, QStringLiteral("small"), ours) < 0) return 1;
    const double smallPeak = peakMiB();

    const QString select = QString::fromStdString(rowSelectOf(server, "t"));
    QStringList clientArguments = server.clientArguments();
    clientArguments << QStringLiteral("--batch") << QStringLiteral("--quick") << QStringLiteral("--raw")
                    << QStringLiteral("-e") << select << QString::fromLatin1(kDatabase);
    QStringList dumpArguments = server.clientArguments();
    dumpArguments << QStringLiteral("--single-transaction") << QString::fromLatin1(kDatabase) << QStringLiteral("t");

    double bestOurs = 1e9, bestLimit = 1e9, bestPeer = 1e9, fullPeak = 0;
    for (int round = 1; round <= kRounds; ++round) {
        resetPeak();
        const double o = exportWithVelmora(server, QStringLiteral("t"), ours);
        fullPeak = std::max(fullPeak, peakMiB());
        const double select = runProcess(QStringLiteral("mariadb"), clientArguments, QStringLiteral("/dev/null"));
        const double hash = runProcess(QStringLiteral("sha256sum"), {ours}, QStringLiteral("/dev/null"));
        const double p = runProcess(QStringLiteral("mariadb-dump"), dumpArguments, peer);
        if (o < 0 || select < 0 || hash < 0 || p < 0) return 1;
        std::printf("round %d: ours %.2f s, limit %.2f s (select %.2f + sha256sum %.2f), peer %.2f s\n", round, o,
                    select + hash, select, hash, p);
        bestOurs = std::min(bestOurs, o);
        bestLimit = std::min(bestLimit, select + hash);
        bestPeer = std::min(bestPeer, p);
    }
    std::printf("best: ours %.2f s, limit %.2f s, peer %.2f s\n", bestOurs, bestLimit, bestPeer);
    std::printf("ours/limit %.2f (goal <= 1.25), ours/peer %.2f\n", bestOurs / bestLimit, bestOurs / bestPeer);
    std::printf("dump sizes: ours %.1f MiB, peer %.1f MiB\n", QFileInfo(ours).size() / 1048576.0,
                QFileInfo(peer).size() / 1048576.0);
    std::printf("peak memory of the export: %.1f MiB at %lld rows, %.1f MiB at %lld rows\n", smallPeak,
                (long long)(rows / 10), fullPeak, (long long)rows);
    server.run(std::string("DROP DATABASE ") + kDatabase);
    return 0;
}
