// The results panel with the largest result the wire client accepts: 100,000 rows of 8 columns
// shaped like the peer table (ids, numbers, hex names, decimals, dates, notes with NULLs). Times
// the sort by a text and by a numeric column, a filter, a flipped direction and a page turn of the
// grid, and the memory the panel keeps beside the result. Prints the fastest and the median of
// several runs; the goals are 150 ms for a sort or a filter, 16 ms for a page turn, and less
// than a tenth of the result's memory.
#include "model/displayed_rows.h"
#include "widgets/result_grid.h"
#include "wire/query_result.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

using namespace velmora;

namespace {

constexpr int kRows = 100000;
constexpr int kRuns = 7;

std::string hex(std::mt19937_64 &random, int digits)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::size_t(digits));
    while (int(out.size()) < digits) {
        std::uint64_t bits = random();
        for (int i = 0; i < 16 && int(out.size()) < digits; ++i, bits >>= 4) out.push_back(kDigits[bits & 15]);
    }
    return out;
}

QueryResult peerResult()
{
    QueryResult result;
    result.columns = {"id", "k", "n", "name", "label", "amount", "created", "note"};
    std::mt19937_64 random(7919);
    char date[32];
    for (int seq = 1; seq <= kRows; ++seq) {
        const long minutes = seq;
        std::snprintf(date, sizeof date, "2020-%02ld-%02ld %02ld:%02ld:00", 1 + (minutes / 43200) % 12,
                      1 + (minutes / 1440) % 28, (minutes / 60) % 24, minutes % 60);
        char amount[32];
        std::snprintf(amount, sizeof amount, "%.2f", double(seq % 100000) / 7.0);
        const std::string note = seq % 3 == 0 ? "NULL"
                                               : "note for row " + std::to_string(seq) + ": " +
                                                     std::string(std::size_t(seq % 50), 'x');
        result.rows.push_back({std::to_string(seq), std::to_string(seq % 1000), std::to_string(std::int64_t(seq) * 7919),
                               "name-" + hex(random, 20), hex(random, 40), amount, date, note});
    }
    result.rows.shrinkToFit();
    return result;
}

// Bytes allocated on the heap, large blocks served by mmap included.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A memory figure of the process from /proc/self/status ("VmHWM:" the peak resident size,
// "VmRSS:" the current one), in bytes.
std::size_t statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return std::size_t(line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toULongLong()) * 1024;
    return 0;
}

std::size_t peakResident()
{
    return statusBytes("VmHWM:");
}

// Resident memory that no file backs: the heap and the stacks, not the pages of the ICU data
// file and the libraries a first sort reads.
std::size_t residentAnonymous()
{
    return statusBytes("RssAnon:");
}

struct Timing {
    double fastest;
    double median;
};

// Runs `prepare` untimed, then `work` timed, kRuns times; milliseconds.
Timing measure(const std::function<void()> &prepare, const std::function<void()> &work)
{
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return {runs.front(), runs[runs.size() / 2]};
}

void report(const char *what, Timing t, double goal)
{
    std::printf("%-44s fastest %8.2f ms  median %8.2f ms  (goal %5.0f ms) %s\n", what, t.fastest, t.median, goal,
                t.median <= goal ? "ok" : "OVER");
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const std::size_t heapBefore = heapInUse();
    const QueryResult result = peerResult();
    const std::size_t resultHeap = heapInUse() - heapBefore;
    std::printf("result: %d rows x %zu columns, %.1f MB of cell text, %.1f MB held (heap %.1f MB)\n", kRows,
                result.columns.size(), result.rows.textBytes() / 1e6, result.rows.memoryBytes() / 1e6, resultHeap / 1e6);

    // Memory first, while nothing has sorted yet, so the peak shows the sort's own transient
    // keys. Kept afterwards: the displayed rows with their caches, and the grid with its model
    // (which shares the result's rows).
    {
        const auto share = [&](std::size_t bytes) { return 100.0 * double(bytes) / double(resultHeap); };
        const std::size_t heapPanel = heapInUse();
        const std::size_t peakBefore = peakResident();
        const std::size_t residentBefore = residentAnonymous();
        DisplayedRows kept;
        kept.setResult(result);
        kept.setSort(3, true);
        NativeResultGrid keptGrid;
        keptGrid.setContent(result, RowSlice{kept.rows(), 0, 1000}, {});
        const std::size_t peakSort = peakResident();
        const std::size_t sortedHeap = heapInUse() - heapPanel;
        std::printf("panel memory kept after a sort: %.2f MB (displayed rows %.2f MB) = %.1f%% of the result's %.1f MB "
                    "(goal < 10%%) %s\n",
                    sortedHeap / 1e6, kept.memoryBytes() / 1e6, share(sortedHeap), resultHeap / 1e6,
                    share(sortedHeap) < 10 ? "ok" : "OVER");
        kept.setFilter(QStringLiteral("a"));
        keptGrid.setContent(result, RowSlice{kept.rows(), 0, 1000}, {});
        const std::size_t filteredHeap = heapInUse() - heapPanel;
        std::printf("panel memory kept after a sort and a filter matching %zu rows: %.2f MB (displayed rows %.2f MB) = "
                    "%.1f%% (goal < 10%%) %s\n",
                    kept.rows()->size(), filteredHeap / 1e6, kept.memoryBytes() / 1e6, share(filteredHeap),
                    share(filteredHeap) < 10 ? "ok" : "OVER");
        std::printf("transient during the first sort (peak resident growth, freed after): %.1f MB\n",
                    double(peakSort > peakBefore ? peakSort - peakBefore : 0) / 1e6);
        const std::size_t residentAfter = residentAnonymous();
        std::printf("anonymous resident growth of the process after both, the freed keys' memory that the helper threads' "
                    "allocator arenas keep for the next sort included: %.1f MB\n",
                    double(residentAfter > residentBefore ? residentAfter - residentBefore : 0) / 1e6);
    }

    DisplayedRows displayed;
    std::size_t shown = 0;
    const auto fresh = [&](int column) {
        return [&, column] {
            displayed.setResult(result);
            displayed.setSort(column, true);
            displayed.setFilter(QString());
        };
    };
    const auto compute = [&] { shown = displayed.rows()->size(); };

    report("sort by a text column (name)", measure(fresh(3), compute), 150);
    report("sort by a numeric column (n)", measure(fresh(2), compute), 150);
    report("sort by a decimal column (amount)", measure(fresh(5), compute), 150);
    report("sort by a date column (created)", measure(fresh(6), compute), 150);

    // A filter typed over sorted rows keeps their order.
    const auto sorted = [&](const char *filter) {
        return [&, filter] {
            displayed.setResult(result);
            displayed.setSort(3, true);
            displayed.setFilter(QString());
            compute();
            displayed.setFilter(QString::fromUtf8(filter));
        };
    };
    report("filter \"ab1\" over sorted rows", measure(sorted("ab1"), compute), 150);
    std::printf("    %zu matching rows\n", shown);
    report("filter \"NOTE FOR ROW 9\" (any case)", measure(sorted("NOTE FOR ROW 9"), compute), 150);
    std::printf("    %zu matching rows\n", shown);
    report("filter \"\xC3\xA9\" (non-ASCII: every cell converted)", measure(sorted("\xC3\xA9"), compute), 150);
    report("first filter before any sort (both)", measure([&] {
        displayed.setResult(result);
        displayed.setSort(3, true);
        displayed.setFilter(QStringLiteral("ab1"));
    }, compute), 150 * 2);
    report("flip the direction of a sorted column", measure([&] {
        displayed.setResult(result);
        displayed.setSort(3, true);
        displayed.setFilter(QString());
        compute();
        displayed.setSort(3, false);
    }, compute), 150);

    // A page turn: the grid takes the next slice of the displayed rows and paints it.
    NativeResultGrid grid;
    grid.resize(1200, 700);
    grid.show();
    displayed.setResult(result);
    displayed.setSort(3, true);
    displayed.setFilter(QString());
    const auto rows = displayed.rows();
    int page = 0;
    grid.setContent(result, RowSlice{rows, 0, 1000}, {});
    QCoreApplication::processEvents();
    (void)grid.grab();
    std::printf("grid on screen: %s, %d x %d\n", grid.isVisible() ? "yes" : "no", grid.width(), grid.height());
    report("turn a page of the grid (set rows and paint)", measure([] {}, [&] {
        page = (page + 1) % 100;
        grid.setContent(result, RowSlice{rows, std::size_t(page) * 1000, std::size_t(page + 1) * 1000}, {});
        // Everything a screen update does: layout, then painting every visible cell.
        QCoreApplication::processEvents();
        (void)grid.grab();
    }), 16);
    return 0;
}
