// The SQL editor against the scratch server: Run Selection sends exactly the selected characters,
// Execute's keyword formatting changes nothing the server reads, completion offers the names of
// the schema the model has loaded, and a statement too long to send is refused from the editor. The fixture's account
// without a password needs no keyring.
#include "main_view_fixture.h"

#include "main_window/query_toolbar.h"
#include "main_window/sql_editor_pane.h"
#include "main_window/sql_text_view.h"
#include "support/fixture_profile.h"

#include <QAction>

using namespace velmora;
using velmora::test::MainViewTest;

namespace {

class EditorOnServer : public MainViewTest {
protected:
    void SetUp() override
    {
        storeProfiles({test::fixtureProfile()});
        makeModel(true);
        showView();
        waitIdle();
        showSqlWorkspace();
    }

    void waitIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000)) << "still running";
    }
};

TEST_F(EditorOnServer, RunSelectionSendsExactlyTheSelectedText)
{
    // Three lines, a literal holding a no-break space, and the spaces around the selection.
    const QString before = QStringLiteral("SELECT 'not this';\n");
    const QString selected = QString::fromUtf8("  SELECT 'a\xc2\xa0" "b' AS x,\n  2 AS y,\n  3 AS z ");
    const QString after = QStringLiteral("\nSELECT 'nor this';");
    SQLTextView *text = view->sqlEditor()->textView();
    text->setPlainText(before + selected + after);
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(int(before.size()));
    cursor.setPosition(int(before.size() + selected.size()), QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    ASSERT_EQ(view->selectedSQL(), selected);

    QAction *run = view->queryToolbar()->runSelectionAction();
    ASSERT_TRUE(run->isEnabled());
    run->trigger();
    waitIdle();
    ASSERT_EQ(model->status(), QStringLiteral("Query completed (1 rows)")) << model->result().message;
    ASSERT_FALSE(model->queryHistory().empty());
    EXPECT_EQ(model->queryHistory().front().sql, selected.toStdString());
    ASSERT_EQ(model->result().columns, (std::vector<std::string>{"x", "y", "z"}));
    ASSERT_EQ(model->result().rows.size(), 1u);
    EXPECT_EQ(model->result().rows[0][0], "a\xc2\xa0" "b");
    // The editor keeps its text: nothing was formatted.
    EXPECT_EQ(model->sql(), before + selected + after);
}

// The same text selected again, after the selection was gone, runs again: the server answers it
// each time, with another statement run in between to tell the answers apart.
TEST_F(EditorOnServer, RunSelectionRunsTheSameSelectionAgain)
{
    SQLTextView *text = view->sqlEditor()->textView();
    model->setSql(QStringLiteral("SELECT 101 AS first_run;"));
    QAction *run = view->queryToolbar()->runSelectionAction();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        text->setFocus();
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        ASSERT_TRUE(run->isEnabled());
        run->trigger();
        waitIdle();
        ASSERT_EQ(model->result().columns, std::vector<std::string>{"first_run"}) << model->result().message;
        model->runSQL(QStringLiteral("SELECT 2 AS other"));
        waitIdle();
        ASSERT_EQ(model->result().columns, std::vector<std::string>{"other"});
        // A click in the editor ends the selection.
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(12, 8));
        ASSERT_FALSE(run->isEnabled());
    }
}

// Execute upper-cases keywords before it sends the editor text. Whatever stands next to a quote,
// a dash or inside a word, the server must answer the formatted text exactly as it answers the
// text as typed: same column names (an upper-cased alias would show), same values (an
// upper-cased literal would show). Each text holds a literal or a name that a reading other than
// the server's would take for a keyword.
TEST_F(EditorOnServer, ExecuteFormatsOnlyWhatTheServerReadsAsKeywords)
{
    struct Case {
        const char *name;
        const char16_t *sql;
    };
    const Case cases[] = {
        {"a combining mark after a quote", u"select 'a'\u0301, 'select' as x"},
        {"a vowel sign after a quote", u"select 'a'\u093E, 'select' as x"},
        {"a joiner after a quote", u"select 'a'\u200D, 'select' as x"},
        {"a prepend before a quote", u"select \u0600'select' from (select 1 as \u0600) as t"},
        {"-- before a no-break space is no comment",
         u"select a --\u00A0b 'x\n, select' from (select 5 as a, 3 as \u00A0b) as t"},
        {"-- before a tab is a comment", u"select 1 as a --\t'\n, 'select' as b"},
        {"-- before a carriage return is a comment", u"select 1 as a --\r'\n, 'select' as b"},
        {"-- before DEL is a comment", u"select 1 as a --\u007F'\n, 'select' as b"},
        {"-- at the end is a comment", u"select 'select' as a --"},
        {"a CR LF line end ends the comment", u"select 'a' as x -- note\r\nunion all select 'select'"},
        {"a no-break space inside a name", u"select 1 as select\u00A0x"},
        {"a no-break space ending a name", u"select 1 as select\u00A0"},
        {"a dollar starts a name", u"select 1 as $select"},
        {"a digit starts a name", u"select 1 as 1select"},
        {"a letter that Unicode upper-cases to S", u"select 1 as \u017Felect"},
    };
    QAction *execute = view->queryToolbar()->executeAction();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString typed = QString::fromUtf16(c.sql);
        model->runSQL(typed); // as a selection runs: never formatted
        waitIdle();
        if (!model->status().startsWith(QStringLiteral("Query completed"))) {
            ADD_FAILURE() << "as typed: " << model->result().message;
            continue;
        }
        const QueryResult asTyped = model->result();

        model->setSql(typed);
        execute->trigger();
        waitIdle();
        EXPECT_TRUE(model->sql().startsWith(QStringLiteral("SELECT "))) << "formatted first";
        if (!model->status().startsWith(QStringLiteral("Query completed"))) {
            ADD_FAILURE() << "formatted: " << model->result().message;
            continue;
        }
        EXPECT_EQ(model->result().columns, asTyped.columns);
        EXPECT_EQ(model->result().rows.toVectors(), asTyped.rows.toVectors());
    }
}

TEST_F(EditorOnServer, CompletionOffersTheLoadedTablesAndTheSelectedDatabasesColumns)
{
    model->loadTables(QStringLiteral("mysql"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->status().startsWith(QStringLiteral("Loaded ")); }, 20000))
        << model->status().toStdString();
    const QStringList names = SQLEditorPane::completionNames(*model);
    EXPECT_TRUE(names.contains(QStringLiteral("db")));
    EXPECT_EQ(names.count(QStringLiteral("db")), 1);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    SQLTextView *text = view->sqlEditor()->textView();
    EXPECT_EQ(text->completions(), names);
    text->setFocus();
    text->insertPlainText(QStringLiteral("SELECT * FROM d"));
    QTest::keyClick(text, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(text->offeredCompletions().contains(QStringLiteral("db")));
    EXPECT_TRUE(text->offeredCompletions().contains(QStringLiteral("DESCRIBE")));
}

TEST_F(EditorOnServer, AStatementOnOneLineTooLongToSendIsRefusedAndTheSessionGoesOn)
{
    const auto runInEditor = [&](const QString &sql) {
        model->setSql(sql);
        view->queryToolbar()->executeAction()->trigger();
        waitIdle();
    };
    runInEditor(QStringLiteral("SET @kept = 46"));
    runInEditor(QStringLiteral("SELECT CONNECTION_ID()"));
    ASSERT_EQ(model->result().rows.size(), 1u) << model->result().message;
    const std::string session(model->result().rows[0][0]);

    // 17 MiB of one letter on one line: the editor holds it in segments, and the run is refused
    // before anything is sent.
    const QString tooLong = QStringLiteral("SELECT '") + QString(17 << 20, u'a') + QStringLiteral("'");
    runInEditor(tooLong);
    EXPECT_EQ(model->sql(), tooLong);
    EXPECT_GT(view->sqlEditor()->textView()->blockCount(), 1000);
    EXPECT_EQ(view->sqlEditor()->textView()->lineCount(), 1);
    EXPECT_EQ(model->status(), QStringLiteral("Error"));
    EXPECT_NE(model->result().message.find("Query exceeds initial client packet limit"), std::string::npos)
        << model->result().message;

    runInEditor(QStringLiteral("SELECT @kept, CONNECTION_ID()"));
    ASSERT_EQ(model->result().rows.size(), 1u) << model->result().message;
    EXPECT_EQ(model->result().rows[0][0], "46");
    EXPECT_EQ(model->result().rows[0][1], session);
}

} // namespace
