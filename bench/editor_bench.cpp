// The SQL editor on a large script: opens a 5 MB script of ordinary SQL through the model, as the
// File menu does, and times how long until it is on screen with its keywords coloured; then
// types in the middle of it and times each keystroke until the model holds the new text and the
// editor has repainted. The bar: a keystroke within 16 ms, opening within 1 s.
//
// Then saving a script of 64 MiB, the largest one the editor opens, through the model: Save As
// to a new file and plain saves back to it, each from the command until the status says it was
// saved. What counts is the event loop's longest stall meanwhile (the bar: 100 ms), measured on
// a model of its own without the editor, so that the 64 MiB are not laid out in it.
//
// Then long lines: the same rows of a dump once one INSERT a line and once as extended INSERTs of
// 1 MiB or 4 MiB, and a 17 MiB literal with no place to break once on one line and once in short
// lines. For each: opening, a keystroke in the middle, switching back to its tab, and the process's
// CPU while the caret blinks in the middle and nothing else happens. The bar: a long line within
// 2x of the same bytes in short lines, and an idle editor idle.
//
// Then the whole of the 5 MB script and of a 20 MiB one selected: Ctrl+A from a caret in the middle
// and Shift+Left on the whole-text selection, each until the main window has the selection and the
// editor has repainted, against a keystroke in the middle of the same script (the bar: 2x), and,
// for information, reading the selected text whole as Run Selection does.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise, with a scratch settings
// folder, so it needs no display and touches no user settings.
#include "stall_meter.h"

#include "main_window/line_segments.h"
#include "main_window/main_view.h"
#include "main_window/sql_editor_pane.h"
#include "main_window/sql_highlighter.h"
#include "main_window/sql_text_view.h"
#include "model/database_model.h"
#include "model/script_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

using namespace velmora;

namespace {

// Ordinary SQL: mostly lower-case keywords and ASCII names, with literals, comments, backticked
// names and some non-ASCII names and texts; lines of 20 to 120 characters.
QString generateScript(qsizetype targetBytes, unsigned seed)
{
    const QStringList tables{"orders", "customers", "line_items", "`order details`", "produkte", "clientes", "заказы"};
    const QStringList columns{"id", "name", "created_at", "total", "status", "email", "größe", "prix_unité"};
    const QStringList texts{"'open'", "'it''s shipped'", "'Zürich'", "'東京'", "'naïve café'", "'--not a comment'"};
    const QStringList comments{"-- nightly clean-up\n", "# owner: billing\n", "/* keep in sync with the app */ "};

    std::mt19937 random(seed);
    auto pick = [&](const QStringList &list) { return list.at(qsizetype(random() % list.size())); };
    auto number = [&] { return QString::number(random() % 100000); };

    QString script;
    script.reserve(targetBytes + 1024);
    qsizetype bytes = 0;
    while (bytes < targetBytes) {
        const qsizetype checked = script.size();
        for (int k = 0; k < 256; ++k) {
            if (random() % 4 == 0) script += pick(comments);
            switch (random() % 5) {
            case 0:
                script += "select " + pick(columns) + ", count(*) as n from " + pick(tables) + "\n  where "
                    + pick(columns) + " = " + pick(texts) + " and total between " + number() + " and " + number()
                    + "\n  group by " + pick(columns) + " order by n desc limit 10;\n";
                break;
            case 1:
                script += "insert into " + pick(tables) + " (id, " + pick(columns) + ") values (" + number() + ", "
                    + pick(texts) + ");\n";
                break;
            case 2:
                script += "update " + pick(tables) + " set " + pick(columns) + " = " + pick(texts)
                    + "\n  where id in (select id from " + pick(tables) + " where total is not null);\n";
                break;
            case 3:
                script += "create table if not exists t" + number() + " (\n  id int not null auto_increment,\n  "
                    + pick(columns) + " varchar(64) default " + pick(texts) + ",\n  primary key (id)\n);\n";
                break;
            default:
                script += "delete from " + pick(tables) + " where id = " + number() + ";\n";
                break;
            }
        }
        bytes += QStringView(script).mid(checked).toUtf8().size();
    }
    return script;
}

// Answers the open panel with one script and the save panel with another path, if given.
class OneScript : public FileChooser {
public:
    explicit OneScript(QString path, std::optional<QString> destination = std::nullopt)
        : path_(std::move(path)), destination_(std::move(destination))
    {
    }
    void setPath(QString path) { path_ = std::move(path); }
    std::optional<QString> chooseFileToOpen(const OpenFileRequest &) override { return path_; }
    std::optional<QString> chooseDestination(const SaveFileRequest &) override { return destination_; }

private:
    QString path_;
    std::optional<QString> destination_;
};

// The event loop's longest stall while `model` saves its text (as Save SQL Script, or Save SQL
// Script As… when `asNewFile`), until the status says it was saved. Negative when it was not.
double saveStallMs(DatabaseModel &model, bool asNewFile, const QString &saved)
{
    bench::StallMeter meter;
    model.setStatus(QStringLiteral("saving"));
    meter.start();
    model.saveSQLScript(asNewFile);
    QElapsedTimer waited;
    waited.start();
    while (model.status() != saved && waited.elapsed() < 120000) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double stall = meter.longestMs();
    return model.status() == saved ? stall : -1;
}

// Until queued work (the window's rebuild, the font check, a slice of idle colouring) has run
// and the screen is painted.
void settleAndPaint(MainView &view)
{
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
    view.sqlEditor()->textView()->viewport()->repaint();
    view.sqlEditor()->repaint();
}

// From an empty tab, the script opened as the File menu opens it, until it is on screen; an
// editor that already shows the same text keeps it.
// The caret in the middle of the script, shown there, the editor focused and painted.
void caretInTheMiddle(MainView &view, SQLTextView *text)
{
    QTextCursor middle(text->document());
    middle.setPosition(text->document()->characterCount() / 2);
    text->setTextCursor(middle);
    text->centerCursor();
    text->setFocus();
    settleAndPaint(view);
}

double openInNewTab(MainView &view, DatabaseModel &model)
{
    model.newQueryTab();
    settleAndPaint(view);
    QElapsedTimer timer;
    timer.start();
    model.openSQLScript();
    settleAndPaint(view);
    return double(timer.nsecsElapsed()) / 1e6;
}

bool visibleLinesColoured(SQLTextView *text)
{
    int coloured = 0;
    const QTextBlock last = text->cursorForPosition(QPoint(0, text->viewport()->height() - 1)).block();
    for (QTextBlock block = text->cursorForPosition(QPoint(0, 0)).block(); block.isValid(); block = block.next()) {
        if (!block.layout()->formats().isEmpty()) ++coloured;
        if (block == last) break;
    }
    return coloured > 0;
}

// The text the editor shows: the segments of a long line joined, lines joined by line feeds.
QString shownText(SQLTextView *text)
{
    QString shown;
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        if (block != text->document()->begin() && !LineSegments::continuesLine(block)) shown += u'\n';
        shown += block.text();
    }
    return shown;
}

struct Figures {
    double min;
    double median;
    double p95;
    double max;
};

Figures summarize(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return {times.front(), times[n / 2], times[std::min(n - 1, n * 95 / 100)], times.back()};
}

// Rows of a dump, as the INSERTs of one table: each row its own statement on its own line, or
// extended INSERTs of up to `lineBytes` each on one line.
QString dumpRows(qsizetype bytes, qsizetype lineBytes)
{
    std::mt19937 random(46);
    const QString insert = QStringLiteral("INSERT INTO `orders` VALUES ");
    QString script;
    QString line;
    for (int id = 1; script.size() + line.size() < bytes; ++id) {
        const QString row = QStringLiteral("(%1,'customer %2',%3.%4,'2024-05-0%5 10:00:00',NULL,'shipped')")
                                .arg(id)
                                .arg(random() % 1000)
                                .arg(random() % 10000)
                                .arg(random() % 100)
                                .arg(1 + random() % 9);
        if (lineBytes == 0) {
            script += insert + row + QStringLiteral(";\n");
            continue;
        }
        if (!line.isEmpty() && line.size() + row.size() + 2 > lineBytes) {
            script += line + QStringLiteral(";\n");
            line.clear();
        }
        line += line.isEmpty() ? insert + row : u',' + row;
    }
    if (!line.isEmpty()) script += line + QStringLiteral(";\n");
    return script;
}

// A literal of one letter, on one line or broken into lines of 100 letters.
QString letterLiteral(qsizetype letters, bool oneLine)
{
    QString script = QStringLiteral("SELECT '");
    script.reserve(letters + letters / 100 + 16);
    for (qsizetype done = 0; done < letters; done += 100) {
        script += QString(std::min<qsizetype>(100, letters - done), u'a');
        if (!oneLine) script += u'\n';
    }
    return script + QStringLiteral("';\n");
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct ScriptFigures {
    double open;       // the quickest of three
    double keystroke;  // the median of 30
    double switchBack; // the median of five
    double idleCpu;    // percent of a core
};

// Opens the script as the File menu does, types in its middle, switches away and back, and
// leaves the caret there while nothing happens. Empty when the editor did not show it exactly.
std::optional<ScriptFigures> measureScript(MainView &view, DatabaseModel &model, OneScript &chooser,
                                           const QString &path, const QString &script)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script.toUtf8()) < 0) return {};
    }
    chooser.setPath(path);
    SQLTextView *text = view.sqlEditor()->textView();
    ScriptFigures figures{};
    std::vector<double> opens;
    for (int run = 0; run < 3; ++run) {
        opens.push_back(openInNewTab(view, model));
        if (model.sql() != script || shownText(text) != script) return {};
    }
    figures.open = summarize(opens).min;
    const Uuid tab = model.activeQueryID().value();
    while (text->hasIdleWork()) QCoreApplication::processEvents();

    caretInTheMiddle(view, text);
    std::vector<double> strokes;
    for (int k = 0; k < 30; ++k) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(text, k % 2 == 0 ? Qt::Key_Q : Qt::Key_Backspace);
        settleAndPaint(view);
        strokes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    figures.keystroke = summarize(strokes).median;
    if (model.sql() != script || shownText(text) != script) return {};

    model.newQueryTab();
    const Uuid other = model.activeQueryID().value();
    std::vector<double> switches;
    for (int run = 0; run < 5; ++run) {
        model.activateQuery(other);
        settleAndPaint(view);
        QElapsedTimer timer;
        timer.start();
        model.activateQuery(tab);
        settleAndPaint(view);
        switches.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    figures.switchBack = summarize(switches).median;
    if (shownText(text) != script) return {};

    caretInTheMiddle(view, text);
    while (text->hasIdleWork()) QCoreApplication::processEvents();
    const double cpuBefore = processCpuMs();
    QElapsedTimer idle;
    idle.start();
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    figures.idleCpu = 100.0 * (processCpuMs() - cpuBefore) / double(idle.elapsed());

    // The tabs go, so that the next script starts from a model like this one's.
    for (const VelmoraQueryTab &open : std::vector<VelmoraQueryTab>(model.queryTabs()))
        if (open.id != other) model.closeQuery(open.id);
    settleAndPaint(view);
    return figures;
}

struct SelectionFigures {
    double keystroke; // the median of 30, in the middle
    double selectAll; // Ctrl+A from a caret in the middle, the median of 10
    double extend;    // Shift+Left on a whole-text selection, the median of 30
    double read;      // the selected text read whole, as Run Selection reads it, the median of 5
};

// Opens the script and times selecting all of it and changing that selection, each until the main
// window has it and the editor has repainted, against a keystroke in the middle of the same script.
std::optional<SelectionFigures> measureSelection(MainView &view, DatabaseModel &model, OneScript &chooser,
                                                 const QString &path, const QString &script)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script.toUtf8()) < 0) return {};
    }
    chooser.setPath(path);
    openInNewTab(view, model);
    SQLTextView *text = view.sqlEditor()->textView();
    if (model.sql() != script) return {};
    while (text->hasIdleWork()) QCoreApplication::processEvents();
    const auto timed = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(text, key, modifiers);
        settleAndPaint(view);
        return double(timer.nsecsElapsed()) / 1e6;
    };
    SelectionFigures figures{};
    caretInTheMiddle(view, text);
    std::vector<double> strokes;
    for (int k = 0; k < 30; ++k) strokes.push_back(timed(k % 2 == 0 ? Qt::Key_Q : Qt::Key_Backspace, {}));
    figures.keystroke = summarize(strokes).median;
    if (model.sql() != script) return {};

    std::vector<double> selectAlls;
    for (int k = 0; k < 10; ++k) {
        caretInTheMiddle(view, text);
        selectAlls.push_back(timed(Qt::Key_A, Qt::ControlModifier));
    }
    figures.selectAll = summarize(selectAlls).median;
    std::vector<double> extends;
    for (int k = 0; k < 30; ++k) extends.push_back(timed(Qt::Key_Left, Qt::ShiftModifier));
    figures.extend = summarize(extends).median;
    std::vector<double> reads;
    for (int k = 0; k < 5; ++k) {
        QTest::keyClick(text, Qt::Key_Left, Qt::ShiftModifier);
        QElapsedTimer timer;
        timer.start();
        const QString selected = view.selectedSQL();
        reads.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (selected != script.left(selected.size())) return {};
    }
    figures.read = summarize(reads).median;

    for (const VelmoraQueryTab &open : std::vector<VelmoraQueryTab>(model.queryTabs()))
        if (open.id != model.activeQueryID()) model.closeQuery(open.id);
    settleAndPaint(view);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    if (!scratch.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path()));
    QApplication app(argc, argv);

    const QString script = generateScript(qsizetype(5) << 20, 2024);
    const QString path = scratch.filePath(QStringLiteral("large.sql"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0) return 1;
    }
    std::printf("script: %lld UTF-8 bytes, %lld lines\n", static_cast<long long>(script.toUtf8().size()),
                static_cast<long long>(script.count(u'\n') + 1));

    DatabaseModel model;
    model.setSelectedID(std::nullopt);
    model.setFileChooser(std::make_unique<OneScript>(path));
    MainView view(model);
    view.resize(1200, 800);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) return 1;
    view.closeAdministration();
    settleAndPaint(view);
    SQLTextView *text = view.sqlEditor()->textView();

    // Opening: the file read, a new tab, the text in the editor, coloured and painted.
    std::vector<double> opens;
    for (int run = 0; run < 5; ++run) {
        opens.push_back(openInNewTab(view, model));
        if (model.sql() != script || !visibleLinesColoured(text)) {
            std::fprintf(stderr, "the script was not shown as opened and coloured\n");
            return 1;
        }
    }

    // Typing at once, while the lines off screen are still being coloured: a keystroke may wait
    // for the slice of idle work under way.
    std::vector<double> earlyStrokes;
    {
        QTextCursor early(text->document());
        early.setPosition(int(script.size() / 3));
        text->setTextCursor(early);
        text->setFocus();
        for (int k = 0; k < 20 && text->hasIdleWork(); ++k) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(text, Qt::Key_Q);
            QCoreApplication::processEvents();
            text->viewport()->repaint();
            earlyStrokes.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }

    // Until the lines off screen are coloured too, in idle time.
    QElapsedTimer backgroundClock;
    backgroundClock.start();
    while (text->hasIdleWork()) QCoreApplication::processEvents();
    const double background = double(backgroundClock.nsecsElapsed()) / 1e6;

    // Typing in the middle: letters, a line break, a deletion; each until the model has the new
    // text and the editor and its line numbers are repainted.
    QTextCursor middle(text->document());
    middle.setPosition(int(script.size() / 2));
    text->setTextCursor(middle);
    text->centerCursor();
    text->setFocus();
    settleAndPaint(view);
    const Qt::Key keys[] = {Qt::Key_S, Qt::Key_E, Qt::Key_L, Qt::Key_Return, Qt::Key_Backspace, Qt::Key_X};
    std::vector<double> strokes;
    for (int k = 0; k < 120; ++k) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(text, keys[k % std::size(keys)]);
        settleAndPaint(view);
        strokes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    if (model.sql() != shownText(text)) {
        std::fprintf(stderr, "the model's text differs from the editor's\n");
        return 1;
    }

    const Figures open = summarize(opens);
    const Figures stroke = summarize(strokes);
    std::printf("%-28s %9s %9s %9s %9s\n", "", "min ms", "median ms", "p95 ms", "max ms");
    std::printf("%-28s %9.1f %9.1f %9.1f %9.1f   (bar 1000 ms)\n", "open 5 MB, shown coloured", open.min,
                open.median, open.p95, open.max);
    std::printf("%-28s %9.2f %9.2f %9.2f %9.2f   (bar 16 ms)\n", "keystroke in the middle", stroke.min,
                stroke.median, stroke.p95, stroke.max);
    if (!earlyStrokes.empty()) {
        const Figures early = summarize(earlyStrokes);
        std::printf("%-28s %9.2f %9.2f %9.2f %9.2f   (bar 16 ms)\n", "keystroke during colouring", early.min,
                    early.median, early.p95, early.max);
    }
    std::printf("after the last open, the lines off screen were coloured in idle slices within %.0f ms\n",
                background);

    // Long lines against the same bytes in short lines.
    struct Pair {
        const char *name;
        QString shortLines;
        QString longLines;
    };
    const Pair pairs[] = {
        {"2 MiB in lines of 1 MiB", dumpRows(qsizetype(2) << 20, 0), dumpRows(qsizetype(2) << 20, qsizetype(1) << 20)},
        {"4 MiB on one line", dumpRows(qsizetype(4) << 20, 0), dumpRows(qsizetype(4) << 20, qsizetype(8) << 20)},
        {"17 MiB literal of one letter", letterLiteral(qsizetype(17) << 20, false),
         letterLiteral(qsizetype(17) << 20, true)},
    };
    OneScript *chooser = new OneScript(path);
    model.setFileChooser(std::unique_ptr<FileChooser>(chooser));
    std::printf("\nlong lines against short lines of the same rows (bar: 2.0x; idle CPU in %% of a core):\n");
    std::printf("%-30s %-6s %9s %11s %11s %9s\n", "", "lines", "open ms", "stroke ms", "switch ms", "idle %");
    for (const Pair &pair : pairs) {
        const std::optional<ScriptFigures> shortFigures = measureScript(
            view, model, *chooser, scratch.filePath(QStringLiteral("short.sql")), pair.shortLines);
        const std::optional<ScriptFigures> longFigures = measureScript(
            view, model, *chooser, scratch.filePath(QStringLiteral("long.sql")), pair.longLines);
        if (!shortFigures || !longFigures) {
            std::fprintf(stderr, "%s: the editor did not show the script exactly\n", pair.name);
            return 1;
        }
        for (const auto &[label, f] : {std::pair{"short", *shortFigures}, std::pair{"long", *longFigures}})
            std::printf("%-30s %-6s %9.1f %11.2f %11.1f %9.1f\n", pair.name, label, f.open, f.keystroke, f.switchBack,
                        f.idleCpu);
        std::printf("%-30s %-6s %8.2fx %10.2fx %10.2fx\n", pair.name, "ratio", longFigures->open / shortFigures->open,
                    longFigures->keystroke / shortFigures->keystroke,
                    longFigures->switchBack / shortFigures->switchBack);
    }

    // A selection of the whole script, made and changed, against a keystroke in its middle.
    std::printf("\nthe whole script selected, against a keystroke in the middle (bar: 2.0x):\n");
    std::printf("%-24s %11s %11s %11s %9s %9s %13s\n", "", "stroke ms", "Ctrl+A ms", "Shift+Left ms", "Ctrl+A", "Shift+Left",
                "read whole ms");
    for (const auto &[name, selected] : {std::pair{"5 MB script", script},
                                         std::pair{"20 MiB script", generateScript(qsizetype(20) << 20, 2026)}}) {
        const std::optional<SelectionFigures> f =
            measureSelection(view, model, *chooser, scratch.filePath(QStringLiteral("selected.sql")), selected);
        if (!f) {
            std::fprintf(stderr, "%s: the editor did not show or select the script exactly\n", name);
            return 1;
        }
        std::printf("%-24s %11.2f %11.2f %11.2f %8.2fx %8.2fx %13.1f\n", name, f->keystroke, f->selectAll, f->extend,
                    f->selectAll / f->keystroke, f->extend / f->keystroke, f->read);
    }

    // Saving 64 MiB: a little under, so that the file also opens again.
    const QString large = generateScript(ScriptFile::maxBytes - (qsizetype(1) << 20), 2025);
    const QString largePath = scratch.filePath(QStringLiteral("large64.sql"));
    DatabaseModel saving;
    saving.setSelectedID(std::nullopt);
    saving.setFileChooser(std::make_unique<OneScript>(path, largePath));
    saving.setSql(large);
    const QString saved = QStringLiteral("Saved large64.sql");
    std::vector<double> saveAs;
    std::vector<double> plain;
    for (int run = 0; run < 3; ++run) {
        QFile::remove(largePath);
        saveAs.push_back(saveStallMs(saving, true, saved));
        // The same text again, then with one more character: both checked against the file.
        plain.push_back(saveStallMs(saving, false, saved));
        saving.setSql(saving.sql() + QLatin1Char('\n'));
        plain.push_back(saveStallMs(saving, false, saved));
    }
    if (QFileInfo(largePath).size() != saving.sql().toUtf8().size()
        || *std::min_element(saveAs.begin(), saveAs.end()) < 0 || *std::min_element(plain.begin(), plain.end()) < 0) {
        std::fprintf(stderr, "the 64 MiB script was not saved: %s\n", qPrintable(saving.status()));
        return 1;
    }
    const Figures asFigures = summarize(saveAs);
    const Figures plainFigures = summarize(plain);
    std::printf("saving %lld UTF-8 bytes, the event loop's longest stall:\n",
                static_cast<long long>(saving.sql().toUtf8().size()));
    std::printf("%-28s %9.1f %9.1f %9.1f %9.1f   (bar 100 ms)\n", "Save As, a new file", asFigures.min,
                asFigures.median, asFigures.p95, asFigures.max);
    std::printf("%-28s %9.1f %9.1f %9.1f %9.1f   (bar 100 ms)\n", "plain Save, checked first", plainFigures.min,
                plainFigures.median, plainFigures.p95, plainFigures.max);
    return 0;
}
