// The SQL editor against the scratch server: Run Selection sends exactly the selected characters,
// and completion offers the names of the schema the model has loaded. The fixture's account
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

} // namespace
