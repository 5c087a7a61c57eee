// The whole SQL file import (reader, statement loop, session) against the mariadb command-line
// client, on dumps written by mariadb-dump: one INSERT a row, and the default extended INSERTs.
// Each file goes into fresh databases, ours and the client's back to back, in rounds that take
// turns at going first. It prints the times, the ratio ours/client, the reader's share of our time
// (the reader alone over the same file) and our peak memory, which must not grow with the file:
// every import runs in a child process of its own, so each peak belongs to one file.
//
// It also prints the longest stall of the event loop (the GUI thread's) during each import: a
// timer ticks every 10 ms and the largest gap between two ticks is kept. Two files made for it go
// with the dumps: one line of 300 MB holding one statement, and one line of 300 MB holding about
// 60 million short statements, of which the import runs a few hundred thousand before the bench
// cancels it.
//
//   sql_import_bench [--rows-single N] [--rows-extended N] [--rounds N] [--long-line-mb N]
//                    [--keep-files DIR]
//
// The server comes from VELMORA_BENCH_HOST, _PORT, _USER, _PASSWORD (an account that may create
// databases) and _NOPW_USER (an account with every privilege and no password, the one our import
// logs in as, since a benchmark has no keyring); see bench/run_sql_import_bench.

#include "stall_meter.h"

#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "transfer/dialog/transfer_controller.h"
#include "transfer/import/velmora_streaming_sql_reader.h"
#include "wire/connection_profile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velmora;

namespace {

using Clock = std::chrono::steady_clock;

struct Server {
    QString host;
    QString port;
    QString user;
    QString password;
    QString noPasswordUser;
};

QString envOr(const char *name, const char *fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

Server serverFromEnvironment()
{
    return {envOr("VELMORA_BENCH_HOST", "127.0.0.1"), envOr("VELMORA_BENCH_PORT", "3306"),
            envOr("VELMORA_BENCH_USER", "velmora"), envOr("VELMORA_BENCH_PASSWORD", "velmora-pw"),
            envOr("VELMORA_BENCH_NOPW_USER", "velmora_nopw")};
}

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// --- the child: one import through the transfer dialog's controller ------------------------------

class OneFile : public FileChooser {
public:
    explicit OneFile(QString path) : path_(std::move(path)) {}
    std::optional<QString> chooseFileToOpen(const OpenFileRequest &) override { return path_; }
    std::optional<QString> chooseDestination(const SaveFileRequest &) override { return std::nullopt; }

private:
    QString path_;
};

// argv: --import FILE DATABASE [STOP_AFTER]. With STOP_AFTER any ending counts, and when it is
// positive the import is cancelled once it has begun that statement; without, only a complete
// import does.
int importChild(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    const Server server = serverFromEnvironment();
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QString database = QString::fromLocal8Bit(argv[3]);

    ConnectionProfile profile;
    profile.name = "Benchmark";
    profile.host = server.host.toStdString();
    profile.port = server.port.toLongLong();
    profile.username = server.noPasswordUser.toStdString();
    SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
    DatabaseModel model;
    model.setSelectedID(profile.id);
    TransferController controller(model);
    controller.setDatabase(database);
    controller.setFileChooser(std::make_unique<OneFile>(file));

    const long stopAfter = argc > 4 ? std::atol(argv[4]) : 0;
    if (stopAfter > 0) {
        QObject::connect(&controller, &TransferController::statusChanged, &controller, [&controller, stopAfter] {
            static const QRegularExpression running(QStringLiteral("^Importing statement (\\d+)"));
            const QRegularExpressionMatch match = running.match(controller.status());
            if (match.hasMatch() && match.captured(1).toLong() >= stopAfter) controller.cancel();
        });
    }

    const long before = peakKiB();
    bench::StallMeter stall;
    stall.start();
    const Clock::time_point start = Clock::now();
    controller.chooseImportSource();
    controller.confirmImport();
    while (controller.operationRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double took = seconds(start);
    const double longestStall = stall.longestMs();

    const QString status = controller.status();
    if (argc == 4 && !status.startsWith(QLatin1String("Import complete"))) {
        std::fprintf(stderr, "import of %s failed: %s\n", argv[2], qPrintable(status));
        return 1;
    }
    std::printf("%.6f %ld %ld %.1f %s\n", took, before, peakKiB(), longestStall, qPrintable(status));
    return 0;
}

// --- the parent ----------------------------------------------------------------------------------

QString run(const QString &program, const QStringList &arguments, const QString &input = {}, const QString &output = {})
{
    QProcess process;
    if (!input.isEmpty()) process.setStandardInputFile(input);
    if (!output.isEmpty()) process.setStandardOutputFile(output);
    process.start(program, arguments);
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + process.readAllStandardError().toStdString());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList login(const Server &server)
{
    return {"--host=" + server.host, "--port=" + server.port, "--user=" + server.user, "--password=" + server.password};
}

QString sql(const Server &server, const QString &statement, const QString &database = {})
{
    QStringList arguments = login(server) << "--batch"
                                          << "--skip-column-names"
                                          << "-e" << statement;
    if (!database.isEmpty()) arguments << database;
    return run("mariadb", arguments);
}

void freshDatabase(const Server &server, const QString &name)
{
    sql(server, "DROP DATABASE IF EXISTS `" + name + "`; CREATE DATABASE `" + name + "`");
}

struct ReaderRun {
    double seconds = 0;
    std::int64_t statements = 0;
};

// The best of three passes: the first one in a process also pays for warming up what every later
// file finds ready.
ReaderRun readAlone(const QString &file)
{
    ReaderRun best;
    for (int pass = 0; pass < 3; ++pass) {
        const Clock::time_point start = Clock::now();
        VelmoraStreamingSQLReader reader(QFile::encodeName(file).toStdString());
        std::int64_t statements = 0;
        while (reader.nextStatement()) ++statements;
        const double took = seconds(start);
        if (pass == 0 || took < best.seconds) best = {took, statements};
    }
    return best;
}

struct Row {
    QString name;
    qint64 bytes = 0;
    std::int64_t statements = 0;
    double ours = 0;
    double client = 0;
    double reader = 0;
    long baselineKiB = 0;
    long peakKiB = 0;
    double medianRatio = 0;
    double stallMs = 0; // the longest of the rounds
};

// Writes `text` `times` times over, then `end`, in large pieces.
void writeRepeated(const QString &path, const QByteArray &start, const QByteArray &text, std::int64_t times,
                   const QByteArray &end)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write " + path.toStdString());
    file.write(start);
    QByteArray piece;
    const std::int64_t perPiece = std::max<std::int64_t>(1, (8 << 20) / text.size());
    for (std::int64_t i = 0; i < perPiece; ++i) piece += text;
    for (std::int64_t left = times; left > 0; left -= perPiece)
        file.write(left >= perPiece ? piece : piece.left(qsizetype(left * text.size())));
    file.write(end);
    if (!file.flush()) throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

int main(int argc, char **argv)
{
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--import") return importChild(argc, argv);

    QCoreApplication app(argc, argv);
    std::int64_t singleRows = 200000;
    std::int64_t extendedRows = 1000000;
    const std::int64_t smallRows = 10000;
    QString keep;
    int rounds = 3;
    std::int64_t longLineMB = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rows-single")
            singleRows = std::stoll(argv[i + 1]);
        else if (option == "--rows-extended")
            extendedRows = std::stoll(argv[i + 1]);
        else if (option == "--rounds")
            rounds = std::max(1, std::stoi(argv[i + 1]));
        else if (option == "--long-line-mb")
            longLineMB = std::stoll(argv[i + 1]);
        else if (option == "--keep-files")
            keep = QString::fromLocal8Bit(argv[i + 1]);
        else {
            std::fprintf(stderr,
                         "usage: %s [--rows-single N] [--rows-extended N] [--rounds N] [--long-line-mb N] "
                         "[--keep-files DIR]\n",
                         argv[0]);
            return 2;
        }
    }

    try {
        const Server server = serverFromEnvironment();
        QTemporaryDir scratch;
        const QString folder = keep.isEmpty() ? scratch.path() : keep;
        const std::int64_t sourceRows = std::max(singleRows, extendedRows);

        std::printf("building the source table: %lld rows of 8 mixed columns…\n", (long long)sourceRows);
        std::fflush(stdout);
        freshDatabase(server, "vm_import_bench_src");
        sql(server,
            "CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(64) NOT NULL, price DECIMAL(10,2), qty INT, "
            "created DATETIME, active TINYINT(1), note TEXT, ratio DOUBLE); "
            "INSERT INTO items SELECT seq, CONCAT('item ', seq, ' \\'quoted\\''), seq * 1.25, seq % 1000, "
            "'2024-01-01' + INTERVAL seq SECOND, seq % 2, IF(seq % 7 = 0, NULL, REPEAT('note; ', seq % 20)), "
            "seq / 7 FROM seq_1_to_"
                + QString::number(sourceRows),
            "vm_import_bench_src");

        struct File {
            QString name;
            std::int64_t rows;
            bool extended;
        };
        // Three sizes of extended INSERTs, a hundredfold apart, show whether memory follows the file.
        const std::vector<File> files = {{"small, extended", smallRows, true},
                                         {"medium, extended", extendedRows / 10, true},
                                         {"one INSERT a row", singleRows, false},
                                         {"extended INSERTs", extendedRows, true}};
        std::vector<Row> rows;
        int index = 0;
        for (const File &f : files) {
            const QString path = folder + QStringLiteral("/dump%1.sql").arg(index);
            QStringList arguments = login(server);
            if (!f.extended) arguments << "--skip-extended-insert";
            arguments << "--where=id<=" + QString::number(f.rows) << "vm_import_bench_src"
                      << "items";
            run("mariadb-dump", arguments, {}, path);

            Row row;
            row.name = f.name + QStringLiteral(" (%1 rows)").arg(f.rows);
            row.bytes = QFileInfo(path).size();
            const ReaderRun reader = readAlone(path);
            row.reader = reader.seconds;
            row.statements = reader.statements;

            // Rounds take turns at going first; each round's ratio compares runs close in time.
            std::vector<double> ratios;
            for (int round = 0; round < rounds; ++round) {
                const QString ours = QStringLiteral("vm_import_bench_ours%1_%2").arg(index).arg(round);
                const QString theirs = QStringLiteral("vm_import_bench_client%1_%2").arg(index).arg(round);
                freshDatabase(server, ours);
                freshDatabase(server, theirs);
                double oursTook = 0;
                double clientTook = 0;
                for (int turn = 0; turn < 2; ++turn) {
                    if ((turn + round) % 2 == 0) {
                        const QStringList child = run(QCoreApplication::applicationFilePath(), {"--import", path, ours})
                                                      .split(' ');
                        oursTook = child.value(0).toDouble();
                        row.baselineKiB = std::max(row.baselineKiB, child.value(1).toLong());
                        row.peakKiB = std::max(row.peakKiB, child.value(2).toLong());
                        row.stallMs = std::max(row.stallMs, child.value(3).toDouble());
                    } else {
                        const Clock::time_point start = Clock::now();
                        run("mariadb", login(server) << theirs, path);
                        clientTook = seconds(start);
                    }
                }
                const QString countOurs = sql(server, "SELECT COUNT(*) FROM `" + ours + "`.items");
                const QString countTheirs = sql(server, "SELECT COUNT(*) FROM `" + theirs + "`.items");
                if (countOurs != countTheirs || countOurs.toLongLong() != f.rows)
                    throw std::runtime_error("row counts differ: " + countOurs.toStdString() + " and "
                                             + countTheirs.toStdString());
                sql(server, "DROP DATABASE `" + ours + "`; DROP DATABASE `" + theirs + "`");
                std::printf("  %s, round %d: ours %.2f s, client %.2f s, ratio %.2f\n", qPrintable(row.name), round + 1,
                            oursTook, clientTook, oursTook / clientTook);
                std::fflush(stdout);
                row.ours += oursTook / rounds;
                row.client += clientTook / rounds;
                ratios.push_back(oursTook / clientTook);
            }
            std::sort(ratios.begin(), ratios.end());
            row.medianRatio = ratios[ratios.size() / 2];
            rows.push_back(row);
            ++index;
        }
        sql(server, "DROP DATABASE vm_import_bench_src");

        // One line, read whole before anything of it runs: the window must not wait for it.
        struct LongLine {
            const char *name;
            QByteArray start;
            QByteArray repeated;
            QByteArray end;
            long stopAfter; // cancel once this statement has begun; 0 to let it end however it ends
        };
        const std::int64_t longBytes = longLineMB * 1000 * 1000;
        const LongLine longLines[] = {
            // Larger than the server's max_allowed_packet: the server refuses it once it is sent.
            {"one 300 MB statement", "INSERT INTO t VALUES ('", "x", "');\n", 0},
            {"300 MB of short statements", "", "DO 1;", "\n", 200000},
        };
        std::printf("\nlong lines (%lld MB), one import each:\n", (long long)longLineMB);
        std::printf("%-30s %9s %12s %14s  %s\n", "file", "ours s", "peak MiB", "longest stall", "how it ended");
        for (const LongLine &l : longLines) {
            const QString path = folder + QStringLiteral("/long-line.sql");
            writeRepeated(path, l.start, l.repeated, (longBytes - l.start.size() - l.end.size()) / l.repeated.size(),
                          l.end);
            const QString database = QStringLiteral("vm_import_bench_long");
            freshDatabase(server, database);
            sql(server, "CREATE TABLE t (v LONGTEXT)", database);
            const QStringList arguments{"--import", path, database, QString::number(l.stopAfter)};
            const QString output = run(QCoreApplication::applicationFilePath(), arguments);
            const QStringList child = output.split(' ');
            std::printf("%-30s %9.2f %12.1f %11.1f ms  %s\n", l.name, child.value(0).toDouble(),
                        double(child.value(2).toLong()) / 1024, child.value(3).toDouble(),
                        qPrintable(child.mid(4).join(' ').left(100)));
            std::fflush(stdout);
            sql(server, "DROP DATABASE `" + database + "`");
            QFile::remove(path);
        }

        std::printf("\n%-34s %9s %10s %9s %9s %7s %9s %9s %9s %9s\n", "file", "MB", "statements", "ours s",
                    "client s", "ratio*", "reader s", "reader %", "peak MiB", "stall ms");
        for (const Row &r : rows)
            std::printf("%-34s %9.1f %10lld %9.2f %9.2f %7.2f %9.3f %8.1f%% %9.1f %9.1f\n", qPrintable(r.name),
                        double(r.bytes) / 1e6, (long long)r.statements, r.ours, r.client, r.medianRatio, r.reader,
                        100 * r.reader / r.ours, double(r.peakKiB) / 1024, r.stallMs);
        std::printf("(times: means of the rounds; ratio*: the median of the rounds' ratios; reader: the reader "
                    "alone, best of three; stall: the event loop's longest wait, the worst of the rounds)\n");
        std::printf("\npeak memory of each import process, before the import → after it (MiB):\n");
        for (const Row &r : rows)
            std::printf("  %-34s %7.1f → %7.1f\n", qPrintable(r.name), double(r.baselineKiB) / 1024,
                        double(r.peakKiB) / 1024);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sql_import_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
