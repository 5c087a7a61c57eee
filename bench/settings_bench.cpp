// Saving with a large statement in the stored lists. The history and the saved queries each hold
// a statement of 10.5 MB of mixed text (multi-byte characters, tabs, CR LF), which makes the
// settings file about 70 MB; then each of the model's saves runs once from the event loop: a
// profile, a statement run (its history entry), a saved query and its deletion, and a
// preference; and last a preference is read after another instance rewrote the file, as every
// run of a statement reads one. Prints, for each, the event loop's longest stall from the call
// until the file holds the change (or the read gives the other instance's value), and the time
// until then. The goal is a longest stall under 100 ms.
//
//   settings_bench [megabytes]
//
// Runs on a scratch settings folder of its own and no keyring (no session bus); the statement
// goes to a closed port, so its run fails at once and enters the history as a failure.
#include "stall_meter.h"

#include "model/database_model.h"
#include "model/history_list_codec.h"
#include "model/preferences.h"
#include "model/saved_query_list_codec.h"
#include "model/settings_queue.h"
#include "model/settings_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

using namespace velmora;

namespace {

// Mostly multi-byte text with tabs and CR LF: the settings file spells each byte outside ASCII
// as four characters, so the file grows to about three times the statement, twice over.
std::string mixedText(std::size_t bytes)
{
    const std::string unit = "SELECT '\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad"
                             "\xe3\x82\xb9\xe3\x83\x88 \xe2\x9c\x93 h\xc3\xa4\xc3\x9flich'\tFROM t;\r\n";
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes) text += unit;
    return text;
}

// Runs `action` from the event loop after `delayMs` and keeps the loop running until `done`
// holds and the settings thread is idle; returns the longest stall and the seconds it all took.
std::pair<double, double> measure(const std::function<void()> &action, const std::function<bool()> &done, int delayMs)
{
    bench::StallMeter stall;
    stall.start();
    QElapsedTimer took;
    took.start();
    bool acted = false;
    QTimer::singleShot(delayMs, [&] {
        action();
        acted = true;
    });
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (acted && done()) QCoreApplication::quit();
    });
    poll.start();
    QCoreApplication::exec();
    const double seconds = double(took.elapsed()) / 1000;
    return {stall.longestMs(), seconds};
}

// Rewrites the settings file as another instance does: the whole file, put in place by a rename,
// with one preference changed.
bool rewriteAsAnotherInstance(const QString &file, const QByteArray &from, const QByteArray &to)
{
    QFile current(file);
    if (!current.open(QIODevice::ReadOnly)) return false;
    QByteArray text = current.readAll();
    const qsizetype at = text.indexOf(from);
    if (at < 0) return false;
    text.replace(at, from.size(), to);
    const QString written = file + QStringLiteral(".another-instance");
    QFile other(written);
    if (!other.open(QIODevice::WriteOnly | QIODevice::Truncate) || other.write(text) != text.size()) return false;
    other.close();
    return std::rename(QFile::encodeName(written).constData(), QFile::encodeName(file).constData()) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 10.5;

    const std::string big = mixedText(std::size_t(megabytes * 1e6));
    SQLHistoryEntry entry;
    entry.sql = big;
    entry.detail = "Query completed (1 rows)";
    SettingsStore::writeData(DatabaseModel::historyKey, *encodeHistoryList({entry}));
    SettingsStore::writeData(DatabaseModel::savedQueriesKey, *encodeSavedQueryList({{Uuid::random(), "big", big}}));
    const QString file = SettingsStore::filePath();
    std::printf("statement %.1f MB, settings file %.1f MB\n", double(big.size()) / 1e6,
                double(QFileInfo(file).size()) / 1e6);

    QElapsedTimer started;
    started.start();
    DatabaseModel model;
    std::printf("model start-up (reads the file once): %.2f s\n\n", double(started.elapsed()) / 1000);
    model.setStatus(QString());

    ConnectionProfile closed;
    closed.name = "Closed port";
    closed.port = 1;
    // Asked only while the settings thread is idle, so that asking never waits for it.
    const auto idle = [] { return SettingsQueue::isIdle(); };
    const auto stored = [&](const QString &key, const QByteArray &needle) {
        return [&, key, needle] {
            if (!idle()) return false;
            const auto data = SettingsStore::readData(key);
            return data && data->contains(needle);
        };
    };

    struct Step {
        const char *name;
        std::function<void()> action;
        std::function<bool()> done;
        std::function<bool()> before = nullptr; // set-up, not measured
        // The read comes first thing: the model reads the stored lists again 50 ms after the
        // settings folder changed, which brings the copy in memory up to date by itself.
        int delayMs = 50;
    };
    const QString tabWidth = QString::fromLatin1(PreferenceKeys::tabWidth.name);
    const Step steps[] = {
        {"save a profile", [&] { model.save(closed, std::nullopt); },
         stored(QString::fromLatin1(DatabaseModel::storageKey), "Closed port")},
        {"run a statement (history)",
         [&] {
             model.setSelectedID(closed.id);
             model.runSQL(QStringLiteral("SELECT 1"));
         },
         [&] { return !model.isRunning() && stored(QString::fromLatin1(DatabaseModel::historyKey), "SELECT 1")(); }},
        {"save a query",
         [&] {
             model.setSql(QStringLiteral("SELECT 2"));
             model.saveCurrentQuery(QStringLiteral("small"));
         },
         stored(QString::fromLatin1(DatabaseModel::savedQueriesKey), "small")},
        {"delete a saved query", [&] { model.deleteSavedQuery(model.savedQueries().front().id); },
         [&] { return idle() && !SettingsStore::readData(DatabaseModel::savedQueriesKey)->contains("small"); }},
        {"change a preference", [&] { SettingsQueue::setValue(tabWidth, 8, &model, nullptr); }, idle},
        {"read it after another wrote", [&] { (void)preference(PreferenceKeys::tabWidth); },
         [&] { return idle() && preference(PreferenceKeys::tabWidth) == 2; },
         [&] { return rewriteAsAnotherInstance(file, "preferences.tabWidth=8\n", "preferences.tabWidth=2\n"); }, 0},
    };
    std::printf("%-28s %16s %12s\n", "save", "longest stall", "stored after");
    double worst = 0;
    for (const Step &step : steps) {
        if (step.before && !step.before()) {
            std::printf("%-28s could not be set up\n", step.name);
            continue;
        }
        const auto [stallMs, seconds] = measure(step.action, step.done, step.delayMs);
        worst = std::max(worst, stallMs);
        std::printf("%-28s %13.1f ms %10.2f s\n", step.name, stallMs, seconds);
    }
    std::printf("\nworst stall %.1f ms (goal: under 100 ms); status: %s\n", worst, qPrintable(model.status()));
    return 0;
}
