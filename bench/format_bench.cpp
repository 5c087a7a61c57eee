// Keyword formatting runs before every Execute, so it has to stay far below what a user notices
// even for a large pasted script. Formats generated scripts of about 1 MB and 5 MB several times
// and prints the fastest and the median run.
#include "model/sql_formatter.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

// Ordinary SQL: mostly lower-case keywords and ASCII names, with literals, the three comment
// forms, backticked names and some non-ASCII names, texts and comments.
QString generateScript(qsizetype targetBytes, unsigned seed)
{
    // Names mix backticked and non-ASCII spellings; the columns below also hold `select`, a
    // keyword written as a backticked name.
    const QStringList tables{"orders", "customers", "line_items", "`order details`", "produkte", "clientes",
                             "заказы", "顧客"};
    const QStringList columns{"id", "name", "created_at", "total", "status", "email", "größe", "prix_unité",
                              "количество", "`select`"};
    // Literals cover a doubled quote, a backslash escape, a double-quoted text, an emoji (two
    // UTF-16 code units) and a text that starts like a line comment.
    const QStringList texts{"'open'", "'it''s shipped'", "'a\\'b'", "\"Zürich\"", "'東京'", "'naïve café'",
                            "'ok 👍'", "'--not a comment'"};
    // All three comment forms appear; the block comments end in either a space or a line feed, so
    // the next statement follows on the same line or on a new one.
    const QStringList comments{"-- nightly clean-up\n", "# owner: billing\n", "/* keep in sync with the app */ ",
                               "-- проверить индекс\n", "/* 注意: large table */\n"};

    // A fixed seed gives the same script on every run for the same size, so timings are comparable
    // between runs.
    std::mt19937 random(seed);
    auto pick = [&](const QStringList &list) { return list.at(qsizetype(random() % list.size())); };
    auto number = [&] { return QString::number(random() % 100000); };

    QString script;
    script.reserve(targetBytes + 1024);
    // The bound counts UTF-8 bytes, not code units, and is checked only after each batch of 256,
    // so the script can overshoot `targetBytes` by up to one batch.
    while (script.toUtf8().size() < targetBytes) {
        // Measure the UTF-8 size only now and then: the loop appends about 64 KB between checks.
        for (int k = 0; k < 256; ++k) {
            // About one statement in four is preceded by a comment.
            if (random() % 4 == 0)
                script += pick(comments);
            // Six cases: 0 to 4 are the shapes below, and 5 falls to `default` (a delete followed
            // by a commit).
            switch (random() % 6) {
            case 0:
                script += "select " + pick(columns) + ", count(*) as n from " + pick(tables) + " where "
                    + pick(columns) + " = " + pick(texts) + " and total between " + number() + " and "
                    + number() + " group by " + pick(columns) + " order by n desc limit 10;\n";
                break;
            case 1:
                script += "insert into " + pick(tables) + " (id, " + pick(columns) + ") values (" + number()
                    + ", " + pick(texts) + ") ;\n";
                break;
            case 2:
                script += "update " + pick(tables) + " set " + pick(columns) + " = " + pick(texts)
                    + ", updated_at = current_timestamp where id in (select id from " + pick(tables)
                    + " where total is not null);\n";
                break;
            case 3:
                script += "create table if not exists t" + number() + " (\n  id int not null auto_increment,\n  "
                    + pick(columns) + " varchar(64) default " + pick(texts)
                    + ",\n  primary key (id),\n  unique key uk (" + pick(columns) + ")\n);\n";
                break;
            case 4:
                // This shape puts a `--` comment in the middle of a statement, with the rest of
                // the statement on the next line.
                script += "select a.id, b." + pick(columns) + " from " + pick(tables) + " a left outer join "
                    + pick(tables) + " b on b.id = a.id where a.total > " + number()
                    + " or b.status like 'x%' -- inline note\n  and not exists (select 1);\n";
                break;
            default:
                script += "delete from " + pick(tables) + " where id = " + number() + "; commit;\n";
                break;
            }
        }
    }
    return script;
}

// Measures wall time on the steady clock, including the `std::function` call itself.
double millisecondsOf(const std::function<void()> &run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
    double min;
    double median;
};

// `runs` must be at least 1, since `front()` on an empty vector is undefined. With an even count
// the median is the upper middle; with 15 runs it is index 7.
Figures measure(int runs, const std::function<void()> &run)
{
    run();  // warm caches and ICU's break data
    std::vector<double> times;
    for (int k = 0; k < runs; ++k)
        times.push_back(millisecondsOf(run));
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

}  // namespace

int main()
{
    struct Size {
        const char *label;
        qsizetype bytes;
        int runs;
    };
    // 1 MB here is 1 << 20 = 1,048,576 bytes. The larger script gets fewer runs because each run
    // takes longer.
    const Size sizes[]{{"1 MB", qsizetype(1) << 20, 15}, {"5 MB", qsizetype(5) << 20, 9}};

    std::printf("%-6s %12s %12s %10s %10s %12s\n", "script", "UTF-8 bytes", "code units", "min ms", "median ms",
                "MB/s (min)");
    for (const Size &size : sizes) {
        const QString script = generateScript(size.bytes, 2024);
        // UTF-8 bytes and code units differ because of the non-ASCII names and texts, so both are
        // printed.
        const qsizetype utf8Bytes = script.toUtf8().size();
        qsizetype checksum = 0;
        // Adding each result's size to `checksum` makes the formatted output used.
        const Figures format = measure(size.runs, [&] {
            checksum += velmora::SQLFormatter::uppercaseKeywords(script).size();
        });
        // Throughput uses the fastest run and MiB. For example, 1,048,576 bytes in 20 ms gives 1 /
        // 0.02 = 50.
        std::printf("%-6s %12lld %12lld %10.2f %10.2f %12.1f\n", size.label, static_cast<long long>(utf8Bytes),
                    static_cast<long long>(script.size()), format.min, format.median,
                    double(utf8Bytes) / (1 << 20) / (format.min / 1000.0));
        // `checksum` is zero only if every formatted result was empty.
        if (checksum == 0)
            std::puts("");  // keeps the work observable
    }
    return 0;
}
