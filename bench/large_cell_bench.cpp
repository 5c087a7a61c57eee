// The main window with a cell of 15 MiB in its result: how long the event loop stalls while the
// result is first shown, while the whole window is drawn again, while the rows are sorted by the
// large cell's column (and the order flipped), while a filter runs over it, and while the user
// switches to another query tab and back. The goal is a longest stall under 100 ms for each.
//
// Two results: the one-cell answer of SELECT REPEAT('x', 15 MiB), and three rows whose middle
// one holds the large cell, so that sorting has keys to compare. The stall is the largest gap
// between two ticks of a 10 ms timer on the GUI thread, from the action until the window has
// settled (its posted layouts and paints included).
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise, with a scratch settings
// folder. The server comes from VELMORA_BENCH_HOST, _PORT and _NOPW_USER (an account with no
// password, since a benchmark has no keyring); bench/run_large_cell_bench starts one.
//
//   large_cell_bench [--rounds N] [--mib N]

#include "stall_meter.h"

#include "main_window/main_view.h"
#include "main_window/results_panel.h"
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "widgets/result_grid.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace velmora;

namespace {

using Clock = std::chrono::steady_clock;

QString envOr(const char *name, const char *fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

// Runs the event loop for `ms` milliseconds: posted layouts, paints and deferred deletes happen.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntilIdle(const DatabaseModel &model)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
    while (model.isRunning()) {
        if (Clock::now() > deadline) return false;
        settle(5);
    }
    return true;
}

struct Step {
    const char *name;
    std::function<void()> action;
};

} // namespace

int main(int argc, char **argv)
{
    int rounds = 3;
    long mib = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--mib") == 0) mib = std::max(1L, std::atol(argv[i + 1]));
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);

    ConnectionProfile profile;
    profile.name = "Benchmark";
    profile.host = envOr("VELMORA_BENCH_HOST", "127.0.0.1").toStdString();
    profile.port = envOr("VELMORA_BENCH_PORT", "3306").toLongLong();
    profile.username = envOr("VELMORA_BENCH_NOPW_USER", "velmora_nopw").toStdString();
    SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
    DatabaseModel model;
    model.setSelectedID(profile.id);
    MainView view(model);
    view.resize(1200, 800);
    view.show();
    view.closeAdministration();
    settle(500);

    const std::string bytes = std::to_string(mib * 1024 * 1024);
    struct Shape {
        const char *name;
        std::string sql;
        int largeColumn;
    };
    const std::vector<Shape> shapes{
        {"one cell", "SELECT REPEAT('x', " + bytes + ") AS v", 0},
        {"three rows, the middle one large",
         "SELECT seq AS id, IF(seq = 2, REPEAT('x', " + bytes + "), CONCAT('row ', seq)) AS v FROM mysql.seq_1_to_3",
         1},
    };

    std::printf("a cell of %ld MiB; longest stall of the event loop per step, %d rounds (goal < 100 ms)\n", mib,
                rounds);
    bench::StallMeter meter;
    for (const Shape &shape : shapes) {
        std::printf("%s: %s\n", shape.name, shape.sql.c_str());
        std::map<std::string, std::vector<double>> stalls;
        std::vector<std::string> order;
        for (int round = 0; round < rounds; ++round) {
            // Each round starts from a plain result in ascending order of the first column.
            model.runSQL(QStringLiteral("SELECT 1 AS warm_up"));
            if (!waitUntilIdle(model)) return 1;
            view.setResultFilter(QString());
            view.setResultSortColumn(0);
            view.setResultSortAscending(true);
            settle(200);
            const Uuid queryTab = *model.activeQueryID();
            NativeResultGrid *grid = view.resultsPanel()->grid();

            const std::vector<Step> steps{
                {"first show",
                 [&] {
                     model.runSQL(QString::fromStdString(shape.sql));
                     if (!waitUntilIdle(model)) std::exit(1);
                 }},
                // What a dialog closing over the grid, or the window coming back, asks for.
                {"redraw of the grid", [&] { grid->viewport()->update(); }},
                {"sort by the large cell's column", [&] { view.setResultSortColumn(shape.largeColumn); }},
                {"flip the order", [&] { view.setResultSortAscending(false); }},
                {"filter (no match)", [&] { view.setResultFilter(QStringLiteral("y")); }},
                {"filter cleared", [&] { view.setResultFilter(QString()); }},
                {"switch to another tab", [&] { model.newQueryTab(); }},
                {"switch back to the result's tab", [&] { model.activateQuery(queryTab); }},
            };
            for (const Step &step : steps) {
                meter.start();
                step.action();
                settle(300);
                if (round == 0) order.push_back(step.name);
                stalls[step.name].push_back(meter.longestMs());
            }
            const QueryResult &shown = model.result();
            if (shown.rows.empty() || shown.rows.textBytes() < std::size_t(mib) * 1024 * 1024) {
                std::fprintf(stderr, "the result did not arrive whole: %s %s\n", qPrintable(model.status()),
                             shown.message.c_str());
                return 1;
            }
            // Back to a single tab for the next round.
            for (const VelmoraQueryTab &tab : std::vector<VelmoraQueryTab>(model.queryTabs()))
                if (tab.id != queryTab) model.closeQuery(tab.id);
            settle(100);
        }
        for (const std::string &name : order) {
            const std::vector<double> &runs = stalls[name];
            const auto [fastest, slowest] = std::minmax_element(runs.begin(), runs.end());
            std::printf("  %-36s fastest %8.1f ms  slowest %8.1f ms  %s  (by round:", name.c_str(), *fastest, *slowest,
                        *slowest < 100 ? "ok" : "OVER");
            for (const double run : runs) std::printf(" %.0f", run);
            std::printf(")\n");
        }
    }
    return 0;
}
