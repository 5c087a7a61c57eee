// The plan sheet driven through its widgets against the real server: what it shows before,
// during and after a run, the snapshot history, the baseline, the format switch and the
// clipboard copies.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "plan/explain_controller.h"
#include "plan/velmora_explain_view.h"
#include "shop_fixture.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "widgets/colour_scheme.h"
#include "widgets/content_unavailable_view.h"
#include "widgets/disclosure_group.h"
#include "widgets/line_list_view.h"
#include "widgets/result_grid.h"
#include "wire/native_mysql_runner.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

using namespace velmora;

namespace {

using test::admin;
using test::id;
using Area = VelmoraExplainView::PlanArea;

// Finds a descendant of type T by object name at any depth; when none exists it records a
// non-fatal failure and returns null, so later checks still run.
template <typename T>
T *child(const QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found) ADD_FAILURE() << "no " << name;
    return found;
}

// Whether the widget would be on screen with its sheet: it and every parent up to the sheet
// are shown.
bool shown(const QWidget *widget)
{
    // A null widget counts as not shown, so a child that child() could not find reads as hidden.
    return widget && widget->isVisibleTo(widget->window());
}

class ExplainSheet : public test::ShopOnServer {
protected:
    // A fatal assertion inside a helper ends only the helper. Callers that need to stop after a
    // timeout should add their own ASSERT_TRUE(!isLoading()).
    static void waitIdle(const VelmoraExplainView &sheet)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.controller().isLoading(); }, 20000));
    }
};

// A two-table join: the grid check below expects two plan rows of ten columns.
const QString join = QStringLiteral(
    "SELECT c.name, SUM(o.total) FROM customers c JOIN orders o ON o.customer_id = c.id GROUP BY c.name");

TEST_F(ExplainSheet, AStatementThatMayNotBeExplainedAndNoProfile)
{
    {
        // SHOW TABLES is neither SELECT nor WITH, so the sheet marks it not eligible and offers no
        // run. The inner scope destroys this sheet before the second one is made.
        VelmoraExplainView sheet(*model, QStringLiteral("SHOW TABLES"));
        sheet.show();
        EXPECT_EQ(sheet.planArea(), Area::notEligible);
        auto *placeholder = child<ContentUnavailableView>(&sheet, "notEligiblePlaceholder");
        EXPECT_EQ(placeholder->title(), "SELECT query required");
        EXPECT_EQ(placeholder->description(),
                  "Select a SELECT or WITH query in the SQL editor before opening EXPLAIN.");
        EXPECT_FALSE(child<QPushButton>(&sheet, "runExplainButton")->isEnabled());
        EXPECT_FALSE(shown(child<QProgressBar>(&sheet, "progressIndicator")));
        EXPECT_FALSE(shown(child<QLabel>(&sheet, "durationLabel")));
        EXPECT_FALSE(shown(child<QWidget>(&sheet, "indexAnalysis")));
    }
    // With no profile selected the statement is eligible, yet nothing can run: no loading, no
    // plan, no error.
    model->setSelectedID(std::nullopt);
    VelmoraExplainView sheet(*model, join);
    sheet.show();
    EXPECT_FALSE(sheet.controller().isLoading());
    EXPECT_EQ(sheet.planArea(), Area::noPlan);
    EXPECT_FALSE(child<QPushButton>(&sheet, "runExplainButton")->isEnabled());
    EXPECT_FALSE(shown(child<QLabel>(&sheet, "errorLabel")));
}

TEST_F(ExplainSheet, AJoinFromFirstRunToBaselineAndBack)
{
    // Leading whitespace, the trailing semicolon and the newline are stripped; the box shows the
    // bare statement.
    VelmoraExplainView sheet(*model, "  " + join + ";\n");
    EXPECT_EQ(child<QPlainTextEdit>(&sheet, "statementView")->toPlainText(), join);
    // The first run starts with the sheet. What the sheet shows while it runs is read as the
    // run starts: on a fast server it may end before show() returns.
    struct WhileLoading {
        bool progress;
        Area area;
        bool save;
        bool copy;
    };
    std::optional<WhileLoading> whileLoading;
    // Connected before show() so that the first switch to loading is caught. Only that first
    // moment is recorded, because later runs flip the same signal.
    QObject::connect(&sheet.controller(), &ExplainController::isLoadingChanged, &sheet, [&] {
        if (!whileLoading && sheet.controller().isLoading())
            whileLoading = {shown(child<QProgressBar>(&sheet, "progressIndicator")), sheet.planArea(),
                            child<QPushButton>(&sheet, "saveSnapshotButton")->isEnabled(),
                            child<QPushButton>(&sheet, "copyPlanButton")->isEnabled()};
    });
    sheet.show();
    waitIdle(sheet);
    ASSERT_TRUE(whileLoading.has_value());
    EXPECT_TRUE(whileLoading->progress);
    EXPECT_EQ(whileLoading->area, Area::noPlan);
    EXPECT_FALSE(whileLoading->save);
    EXPECT_FALSE(whileLoading->copy);

    EXPECT_EQ(sheet.planArea(), Area::grid);
    auto *grid = child<NativeResultGrid>(&sheet, "planGrid");
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->columnCount(), 10);
    EXPECT_FALSE(shown(child<QProgressBar>(&sheet, "progressIndicator")));
    // Seconds with exactly three decimals, such as "0.042 s".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3} s$"))
                    .match(child<QLabel>(&sheet, "durationLabel")->text())
                    .hasMatch());
    EXPECT_TRUE(shown(child<QWidget>(&sheet, "indexAnalysis")));
    auto *observations = child<DisclosureGroup>(&sheet, "observationsGroup");
    EXPECT_TRUE(shown(observations));
    EXPECT_FALSE(observations->isExpanded());
    const QStringList insights = sheet.controller().planInsights();
    // The count in the title is the number of insights the controller reports, and the list shows
    // them in the same order.
    EXPECT_EQ(observations->title(), QStringLiteral("Plan observations (%1)").arg(insights.size()));
    EXPECT_EQ(child<LineListView>(&sheet, "planObservations")->lines(), insights);
    // Without a baseline there are no changed steps to list.
    EXPECT_FALSE(shown(child<DisclosureGroup>(&sheet, "stepsGroup")));

    // Both copies replace whatever the clipboard held.
    auto *other = new QMimeData;
    other->setHtml(QStringLiteral("<b>before</b>"));
    QGuiApplication::clipboard()->setMimeData(other);
    child<QPushButton>(&sheet, "copyPlanButton")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), sheet.controller().copyablePlan());
    // After Copy Plan the earlier HTML form is gone, not merely joined by plain text.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
    child<QPushButton>(&sheet, "copyDiagnosticsButton")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), sheet.controller().diagnosticReport());

    // A snapshot opens the history with its row; Compare makes it the baseline.
    auto *history = child<DisclosureGroup>(&sheet, "historyGroup");
    EXPECT_FALSE(shown(history));
    child<QPushButton>(&sheet, "saveSnapshotButton")->click();
    EXPECT_TRUE(shown(history));
    EXPECT_TRUE(history->isExpanded());
    EXPECT_EQ(history->title(), "Saved plans for this query (1)");
    // The Compare and Delete buttons live inside the history group, one pair per saved snapshot.
    QList<QPushButton *> compare = history->findChildren<QPushButton *>("compareButton");
    ASSERT_EQ(compare.size(), 1);
    compare[0]->click();
    EXPECT_TRUE(shown(child<QLabel>(&sheet, "comparingWithLabel")));
    EXPECT_TRUE(child<QLabel>(&sheet, "comparingWithLabel")->text().startsWith("Comparing with "));
    EXPECT_TRUE(shown(child<QPushButton>(&sheet, "clearBaselineButton")));
    EXPECT_TRUE(shown(child<QWidget>(&sheet, "comparisonLine")));
    // The rerun is not needed here: comparing against a snapshot of the plan on view reports no
    // change.
    EXPECT_TRUE(child<QLabel>(&sheet, "comparisonLabel")->text().startsWith("Plan unchanged from baseline."));

    // JSON: the document alone, the baseline's format differs, no observations.
    // The table plan is cleared at once, before the JSON run (read at that moment, as above).
    std::optional<std::pair<Area, bool>> cleared;
    // The first planChanged after the switch is the one that clears the table plan. It is captured
    // so the state between the two runs can be checked.
    QObject::connect(&sheet.controller(), &ExplainController::planChanged, &sheet, [&] {
        if (!cleared) cleared.emplace(sheet.planArea(), shown(child<QWidget>(&sheet, "comparisonLine")));
    });
    child<QToolButton>(&sheet, "jsonFormatButton")->click();
    // The format flag changes at the click, before the JSON run completes.
    EXPECT_TRUE(sheet.controller().useJSON());
    waitIdle(sheet);
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(cleared->first, Area::noPlan);
    EXPECT_FALSE(cleared->second);
    EXPECT_EQ(sheet.planArea(), Area::json);
    EXPECT_TRUE(child<QPlainTextEdit>(&sheet, "jsonPlanView")->toPlainText().contains("query_block"));
    // The baseline was saved in table form, so it cannot be compared with a JSON plan, and the
    // line says so instead of giving a result.
    EXPECT_EQ(child<QLabel>(&sheet, "comparisonLabel")->text(),
              "Baseline format differs from the current plan. Select a matching format.");
    EXPECT_TRUE(shown(child<QLabel>(&sheet, "noIndexWarningsLabel")));
    EXPECT_FALSE(shown(observations));

    // Deleting the baseline takes the comparison with it.
    QList<QPushButton *> remove = history->findChildren<QPushButton *>("deleteButton");
    ASSERT_EQ(remove.size(), 1);
    remove[0]->click();
    // Lets queued work from the click run before the title and labels are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(history->title(), "Saved plans for this query (0)");
    EXPECT_TRUE(shown(child<QLabel>(&sheet, "noSnapshotsLabel")));
    EXPECT_FALSE(shown(child<QLabel>(&sheet, "comparingWithLabel")));
    EXPECT_FALSE(shown(child<QPushButton>(&sheet, "clearBaselineButton")));
    EXPECT_FALSE(shown(child<QWidget>(&sheet, "comparisonLine")));

    // Collapsing the group hides it; History brings it back and takes it away again.
    history->toggleButton()->click();
    // Collapsing the group turns the controller's history flag off, which hides the whole group
    // rather than leaving a collapsed header.
    EXPECT_FALSE(sheet.controller().showHistory());
    EXPECT_FALSE(shown(history));
    child<QPushButton>(&sheet, "historyButton")->click();
    EXPECT_TRUE(shown(history));
    child<QPushButton>(&sheet, "historyButton")->click();
    EXPECT_FALSE(shown(history));
}

TEST_F(ExplainSheet, AFailedRunShowsTheErrorInRedAndNothingElse)
{
    // The table does not exist, so the server answers with SQLSTATE 42S02, which the message
    // carries.
    VelmoraExplainView sheet(*model, QStringLiteral("SELECT * FROM nowhere"));
    sheet.show();
    waitIdle(sheet);
    EXPECT_EQ(sheet.planArea(), Area::error);
    auto *error = child<QLabel>(&sheet, "errorLabel");
    EXPECT_TRUE(error->text().startsWith("EXPLAIN failed: MySQL error: #42S02")) << error->text().toStdString();
    EXPECT_EQ(error->palette().color(QPalette::WindowText), systemRed());
    EXPECT_FALSE(child<QPushButton>(&sheet, "saveSnapshotButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&sheet, "copyPlanButton")->isEnabled());
    // Run stays enabled after a failure so the statement can be retried, while Save and Copy stay
    // disabled because there is no plan.
    EXPECT_TRUE(child<QPushButton>(&sheet, "runExplainButton")->isEnabled());
    EXPECT_FALSE(shown(child<QWidget>(&sheet, "indexAnalysis")));
    EXPECT_FALSE(shown(child<DisclosureGroup>(&sheet, "observationsGroup")));
}

} // namespace
