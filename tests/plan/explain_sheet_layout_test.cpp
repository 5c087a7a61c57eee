// The plan sheet's layout over a 1200 × 800 window, against the scripted server: the statement box
// shows whole lines only, the baseline caption keeps the baseline's time when it has to give way,
// and an opened list of changed steps shows every line; what its text views copy.
#include "model/database_model.h"
#include "model/locale_dates.h"
#include "model/profile_list_codec.h"
#include "model/reference_date.h"
#include "model/settings_store.h"
#include "plan/explain_controller.h"
#include "plan/velmora_explain_view.h"
#include "plan_samples.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "widgets/disclosure_group.h"
#include "widgets/elided_label.h"
#include "widgets/line_list_view.h"
#include "wire/native_mysql_runner.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

// Finds a descendant of type T with the given object name at any depth below `parent`. When none
// exists it records a non-fatal failure naming it and returns null, so the test keeps running and
// the report names the missing widget.
template <typename T>
T *child(const QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found) ADD_FAILURE() << "no " << name;
    return found;
}

// Each test gets its own scratch settings, one connection profile, a model built from that
// profile, and a 1200 × 800 parent for the sheet.
class ExplainSheetLayout : public ::testing::Test {
protected:
    // Declared first, so it is constructed before and destroyed after every other member, and the
    // settings it stands for cover the model's whole life.
    ScratchSettings settings;
    ConnectionProfile profile;
    // Stays null until makeModel() runs; open() dereferences it, so each test must call
    // makeModel() first.
    std::unique_ptr<DatabaseModel> model;
    // Stands for the main window the sheet opens over.
    QWidget window;

    // Gives every sheet the same size of parent window to lay itself out against, so the pixel
    // checks below do not depend on the screen.
    void SetUp() override { window.resize(1200, 800); }

    // A model whose only profile points at `port`, or selects none.
    void makeModel(std::int64_t port, bool selected = true)
    {
        // Only the port and database vary between tests; the USE statement the scripted server
        // expects comes from `database`.
        profile.name = "Fake";
        profile.port = port;
        profile.database = "shop";
        // The list is written under the model's storage key before the model is constructed, so
        // the model made on the next line is the one that finds this profile.
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
        // With no selection the sheet has no profile to run against, so no EXPLAIN starts; the
        // layout test relies on this with port 0, where nothing is listening.
        if (!selected) model->setSelectedID(std::nullopt);
    }

    // The sheet as the main window opens it.
    VelmoraExplainView *open(const QString &statement)
    {
        // Parented to the window so it opens over it and is destroyed with it if a test does not
        // delete it.
        auto *sheet = new VelmoraExplainView(*model, statement, &window);
        sheet->open();
        // Waiting until the sheet is exposed gives its widgets real sizes before anything is
        // measured.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        return sheet;
    }

    // Drops any connection the runner keeps for this profile, so none outlives the server of the
    // test that made it.
    void TearDown() override { NativeMySQLRunner::disconnect(profile.id); }
};

// The top and bottom of each line the box lays out, in its viewport's coordinates.
std::vector<std::pair<int, int>> lineExtents(QPlainTextEdit *box)
{
    // One entry per laid-out line, not per block, so a wrapped paragraph contributes one pair for
    // each line it wraps onto.
    std::vector<std::pair<int, int>> lines;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            // A cursor at the first character of the line yields a caret rectangle as tall as that
            // line. Lines scrolled above the view get negative tops.
            QTextCursor at(block);
            at.setPosition(block.position() + layout->lineAt(i).textStart());
            const QRect caret = box->cursorRect(at);
            lines.emplace_back(caret.top(), caret.bottom());
        }
    }
    return lines;
}

// Each case opens a fresh sheet, checks that no line straddles the bottom edge of the viewport,
// and counts the lines that lie wholly inside it.
TEST_F(ExplainSheetLayout, TheStatementBoxShowsWholeLinesOnly)
{
    // Port 0 and no selected profile: nothing runs, and only the statement box's layout is under
    // test.
    makeModel(0, false);
    const QString longLine = QStringLiteral("SELECT c.name, c.email, c.city, SUM(o.total) AS spent, COUNT(*) AS orders "
                                            "FROM customers c JOIN orders o ON o.customer_id = c.id "
                                            "WHERE o.placed_at >= '2024-01-01' GROUP BY c.name, c.email, c.city");
    struct Case {
        const char *name;
        QString statement;
        // Unused for the wrapping case, whose count depends on where the box's width breaks the
        // line.
        int shown; // whole lines on view
        bool wraps;
    };
    const Case cases[] = {
        {"one short line", QStringLiteral("SELECT 1"), 1, false},
        {"one line wrapped at the box's width", longLine, 0, true},
        {"three lines", QStringLiteral("SELECT a\nFROM t\nWHERE b = 1"), 3, false},
        {"six lines", QStringLiteral("SELECT a\nFROM t\nWHERE b = 1\nAND c = 2\nAND d = 3\nORDER BY a"), 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraExplainView *sheet = open(c.statement);
        // Lets pending resize and layout events run, so the viewport height and the line positions
        // agree.
        QApplication::processEvents();
        auto *box = child<QPlainTextEdit>(sheet, "statementView");
        const int height = box->viewport()->height();
        const std::vector<std::pair<int, int>> lines = lineExtents(box);
        int whole = 0;
        for (const auto &[top, bottom] : lines) {
            // QRect::bottom is the last pixel row, so `bottom < height` means the line ends inside
            // the view. A line that starts inside and ends below it is cut, and fails here.
            EXPECT_TRUE(bottom < height || top >= height) << "a line from " << top << " to " << bottom
                                                           << " is cut at " << height;
            // Counts a line only if both edges fall in [0, height). A line scrolled partly above
            // the top is neither cut at the bottom nor counted.
            if (top >= 0 && bottom < height) ++whole;
        }
        if (c.wraps) {
            EXPECT_GE(lines.size(), 2u) << "the long line wraps at " << box->viewport()->width();
            // At most four lines show at once. If the long line wraps to 3 lines, all 3 must be
            // whole; if it wraps to 6, exactly 4 must be.
            EXPECT_EQ(whole, std::min<int>(int(lines.size()), 4));
        } else {
            EXPECT_EQ(whole, c.shown);
        }
        // Deleted before the next case, so sheets do not pile up under the window across cases.
        delete sheet;
    }
}

// The scripted server compares queries exactly, so every expected query is built from this string
// as "EXPLAIN " + statement.
const std::string statement = "SELECT * FROM customers c JOIN orders o ON o.customer_id = c.id";

const std::vector<Column> columns(mariadbColumns.begin(), mariadbColumns.end());

// Six steps of one access type: two such plans differ in every step.
std::vector<Row> sixSteps(const char *type)
{
    // Only the table name varies. Comparing a plan made of "ALL" steps with one made of "index"
    // steps therefore changes all six steps, which gives the "(6)" in the group title below.
    std::vector<Row> rows;
    for (const char *table : {"customers", "orders", "items", "products", "vendors", "regions"}) {
        const Cells step = mariadbStep(table, type, "PRIMARY", "NULL", "1000", "Using where");
        rows.emplace_back(step.begin(), step.end());
    }
    return rows;
}

TEST_F(ExplainSheetLayout, TheBaselineCaptionKeepsItsTimeAndTheChangedStepsAllShow)
{
    // The script runs in order: login, the USE for the profile's database, the first EXPLAIN,
    // which the sheet runs on opening and answers with "ALL" steps, then the second EXPLAIN, from
    // the Run button, answered with "index" steps. finish() at the end must return an empty
    // string.
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("USE `shop`");
        s.ok();
        s.expectQuery("EXPLAIN " + statement);
        s.resultSet(columns, sixSteps("ALL"));
        s.expectQuery("EXPLAIN " + statement);
        s.resultSet(columns, sixSteps("index"));
    });
    makeModel(server.port());
    VelmoraExplainView *sheet = open(QString::fromStdString(statement));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->controller().isLoading(); }, 20000));
    // Saves the first plan as a snapshot; it is the only one, so exactly one Compare button
    // exists, and clicking it makes that snapshot the baseline.
    child<QPushButton>(sheet, "saveSnapshotButton")->click();
    QList<QPushButton *> compare = sheet->findChildren<QPushButton *>("compareButton");
    ASSERT_EQ(compare.size(), 1);
    compare[0]->click();
    // The rerun returns the "index" plan, which is now compared with the "ALL" baseline.
    child<QPushButton>(sheet, "runExplainButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->controller().isLoading(); }, 20000));
    QApplication::processEvents();

    // Narrowed to its least width, the caption still ends with the baseline's time.
    sheet->resize(sheet->minimumWidth(), sheet->height());
    QApplication::processEvents();
    auto *caption = child<ElidedLabel>(sheet, "comparingWithLabel");
    const std::optional<VelmoraPlanSnapshot> baseline = sheet->controller().baseline();
    ASSERT_TRUE(baseline.has_value());
    // The expected ending: the time part of the baseline's capture moment, converted from
    // reference seconds to a date-time and formatted in the current locale's short time format.
    const QString time = QLocale().toString(dateTimeFromReferenceSeconds(baseline->capturedAt).time(), QLocale::ShortFormat);
    // wholeLine() is the full caption and displayedText() is what is drawn after eliding. Both
    // must end with the time, so any shortening has to take text from earlier in the line.
    EXPECT_TRUE(caption->wholeLine().endsWith(time)) << caption->wholeLine().toStdString();
    EXPECT_TRUE(caption->displayedText().endsWith(time)) << caption->displayedText().toStdString();

    auto *steps = child<DisclosureGroup>(sheet, "stepsGroup");
    // The steps group only appears once a baseline is set and the plans differ.
    ASSERT_TRUE(steps->isVisible());
    EXPECT_EQ(steps->title(), "Changed plan steps (6)");
    steps->toggleButton()->click();
    ASSERT_TRUE(steps->isExpanded());
    QApplication::processEvents();
    auto *list = child<LineListView>(sheet, "stepComparison");
    // The viewport's own rectangle, in its own coordinates. Each label is mapped into the same
    // coordinates, and every one must fit inside it without scrolling.
    const QRect onView = list->viewport()->rect();
    const QList<QLabel *> labels = list->lineLabels();
    ASSERT_EQ(labels.size(), 6);
    for (const QLabel *label : labels) {
        const QRect at(label->mapTo(list->viewport(), QPoint(0, 0)), label->size());
        EXPECT_TRUE(onView.contains(at)) << label->text().toStdString() << " at " << at.top() << "–" << at.bottom()
                                         << " of " << onView.height();
    }
    // The sheet goes first, then the connection, so that finish() sees the session ended.
    delete sheet;
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

// What Select All and Copy, or a drag, take from the statement box and the JSON plan is the text
// shown: no-break spaces and line and paragraph separators in a literal of the statement and in
// the plan come out as they went in.
TEST_F(ExplainSheetLayout, TheStatementAndTheJSONPlanAreCopiedExactly)
{
    // A no-break space, a line separator and a paragraph separator, encoded as UTF-8. A plain-text
    // conversion of a Qt text document can turn each of them into an ordinary space or line break,
    // so a changed copy shows up here.
    const std::string literal = "'a\u00A0b\u2028c\u2029d'";
    const std::string query = "SELECT name FROM customers WHERE note = " + literal;
    // The same literal sits inside a JSON string value, so both boxes carry all three characters.
    const std::string json = "{\n  \"query_block\": {\n    \"select_id\": 1,\n    \"table\": {\n      \"table_name\": "
                             "\"customers\",\n      \"attached_condition\": \"customers.note = "
                             + literal + "\"\n    }\n  }\n}";
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("USE `shop`");
        s.ok();
        // The sheet first runs the table form. Switching the format reruns with FORMAT=JSON, whose
        // answer is a single "EXPLAIN" column with one row holding the whole document.
        s.expectQuery("EXPLAIN " + query);
        s.resultSet(columns, sixSteps("ALL"));
        s.expectQuery("EXPLAIN FORMAT=JSON " + query);
        s.resultSet({"EXPLAIN"}, {{json}});
    });
    makeModel(server.port());
    VelmoraExplainView *sheet = open(QString::fromStdString(query));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->controller().isLoading(); }, 20000));
    child<QToolButton>(sheet, "jsonFormatButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->controller().isLoading(); }, 20000));
    // Confirms that the JSON box is the plan area on view before its text is copied.
    ASSERT_EQ(sheet->planArea(), VelmoraExplainView::PlanArea::json);

    struct Case {
        const char *name;
        const char *view;
        std::string shown;
    };
    const Case cases[] = {{"the statement", "statementView", query}, {"the JSON plan", "jsonPlanView", json}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *box = child<QPlainTextEdit>(sheet, c.view);
        ASSERT_NE(box, nullptr);
        box->selectAll();
        // Clearing the clipboard first means a value left over from the other case cannot make the
        // comparison pass.
        QApplication::clipboard()->clear();
        // Sends the platform's Copy shortcut to the box, as a user would, rather than calling
        // copy() directly.
        QTest::keySequence(box, QKeySequence::Copy);
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(c.shown));
    }
    delete sheet;
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

} // namespace
