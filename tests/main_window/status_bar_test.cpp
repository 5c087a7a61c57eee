// The status bar: the dot, the status line and the connection, schema and encoding texts.
#include "main_view_fixture.h"
#include "main_window/status_bar.h"
#include "widgets/colour_scheme.h"
#include "widgets/plain_tool_tip.h"
#include "widgets/vl.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace velmora;
using velmora::test::MainViewTest;

namespace {

// The dot follows the model's failure state, not the words of the status line: a text set from
// outside is never a failure, whatever it says.
TEST_F(MainViewTest, DotIsRedOnlyAfterAFailedRun)
{
    ConnectionProfile unreachable;
    unreachable.port = 1; // refused at once
    storeProfiles({unreachable});
    makeModel(true);
    makeView();
    StatusBar *bar = view->statusBar();
    EXPECT_EQ(bar->dotColour(), systemGreen()); // "Not connected"

    model->runSQL(QStringLiteral("SELECT 1"));
    EXPECT_EQ(bar->dotColour(), systemGreen()); // "Connecting…"
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
    EXPECT_EQ(bar->statusText(), QStringLiteral("Error"));
    EXPECT_EQ(bar->dotColour(), systemRed());

    const char *const texts[] = {"Error", "error", "Exported 1 rows to a.csv", "", "Query completed (1 rows)"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        model->setStatus(QString::fromUtf8(text));
        EXPECT_EQ(bar->statusText(), QString::fromUtf8(text));
        EXPECT_EQ(bar->dotColour(), systemGreen());
    }
    auto *dot = bar->findChild<QWidget *>(QStringLiteral("statusDot"));
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->size(), QSize(8, 8));
}

// A failure the model reports in words is a failure like a failed run: the dot is red until the
// next status, whatever that one says.
TEST_F(MainViewTest, DotIsRedForAFailureReportedInWords)
{
    makeView();
    StatusBar *bar = view->statusBar();
    settings.blockWrites();
    ConnectionProfile added;
    added.port = 1; // saving selects it: nothing may answer there
    model->save(added, std::nullopt);
    test::settleSettings();
    settings.unblockWrites();
    EXPECT_TRUE(bar->statusText().startsWith(QStringLiteral("Settings not saved: ")))
        << bar->statusText().toStdString();
    EXPECT_EQ(bar->dotColour(), systemRed());

    model->setStatus(QStringLiteral("Saved query.sql"));
    EXPECT_EQ(bar->dotColour(), systemGreen());
    model->reportFailure(QStringLiteral("CSV export failed: Not a directory"));
    EXPECT_EQ(bar->dotColour(), systemRed());
    model->setStatus(QStringLiteral("Error"));
    EXPECT_EQ(bar->dotColour(), systemGreen());
}

TEST_F(MainViewTest, StatusBarNamesStatusConnectionSchemaAndEncoding)
{
    ConnectionProfile named;
    named.name = "Orders replica";
    ConnectionProfile unnamed;
    unnamed.name = "";
    storeProfiles({named, unnamed});
    makeModel(true);
    makeView();
    StatusBar *bar = view->statusBar();

    EXPECT_EQ(bar->statusText(), QStringLiteral("Not connected"));
    EXPECT_EQ(bar->statusLabel()->text(), QStringLiteral("Not connected"));
    EXPECT_EQ(bar->connectionLabel()->text(), QStringLiteral("Orders replica"));
    EXPECT_EQ(bar->schemaLabel()->text(), QStringLiteral("No Schema"));
    EXPECT_EQ(bar->encodingLabel()->text(), QStringLiteral("UTF-8"));

    // The bar follows the model.
    model->setSelectedDatabase(QStringLiteral("shop"));
    EXPECT_EQ(bar->schemaLabel()->text(), QStringLiteral("shop"));
    model->setSelectedDatabase(QString());
    EXPECT_EQ(bar->schemaLabel()->text(), QStringLiteral("No Schema"));
    model->setSelectedID(unnamed.id);
    EXPECT_EQ(bar->connectionLabel()->text(), QString()); // a name, even an empty one
    model->setSelectedID(std::nullopt);
    EXPECT_EQ(bar->connectionLabel()->text(), QStringLiteral("Disconnected"));
    model->setSelectedID(Uuid::random()); // names no profile
    EXPECT_EQ(bar->connectionLabel()->text(), QStringLiteral("Disconnected"));

    // The order along the bar, dividers between the right-hand texts.
    auto *row = qobject_cast<QHBoxLayout *>(bar->layout());
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->count(), 7);
    EXPECT_EQ(row->itemAt(0)->widget()->objectName(), QStringLiteral("statusDot"));
    EXPECT_EQ(row->itemAt(1)->widget(), bar->statusLabel());
    EXPECT_EQ(row->itemAt(2)->widget(), bar->connectionLabel());
    EXPECT_EQ(row->itemAt(3)->widget()->objectName(), QStringLiteral("statusDivider"));
    EXPECT_EQ(row->itemAt(4)->widget(), bar->schemaLabel());
    EXPECT_EQ(row->itemAt(5)->widget()->objectName(), QStringLiteral("statusDivider"));
    EXPECT_EQ(row->itemAt(6)->widget(), bar->encodingLabel());
    EXPECT_EQ(row->itemAt(3)->widget()->height(), 13);
}

TEST_F(MainViewTest, StatusBarShowsOneLine)
{
    MainView &v = showView();
    StatusBar *bar = v.statusBar();
    const QString twoLines = QStringLiteral("Unable to load tables: first line\nsecond line");
    model->setStatus(twoLines);
    settle();
    EXPECT_EQ(bar->statusText(), twoLines);
    const QString shown = bar->statusLabel()->text();
    EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Unable to load tables: first line")));
    EXPECT_EQ(bar->statusLabel()->toolTip(), plainToolTip(twoLines)); // shown as written, never as markup

    // Too long for the bar: cut, and the right-hand texts keep their place.
    model->setStatus(QString(2000, QLatin1Char('x')));
    settle();
    EXPECT_LT(bar->statusLabel()->text().size(), 2000);
    EXPECT_TRUE(bar->encodingLabel()->geometry().right() <= bar->width());
    EXPECT_EQ(bar->height(), 22);
}

TEST_F(MainViewTest, StatusBarLooks)
{
    MainView &v = showView();
    StatusBar *bar = v.statusBar();
    EXPECT_EQ(bar->height(), 22);
    EXPECT_EQ(bar->palette().color(QPalette::Window), VL::header());
    EXPECT_TRUE(bar->autoFillBackground());
    const QMargins margins = bar->layout()->contentsMargins();
    EXPECT_EQ(margins.left(), 12);
    EXPECT_EQ(margins.right(), 12);
    EXPECT_EQ(bar->layout()->spacing(), 10);
    for (QLabel *label : {bar->statusLabel(), bar->connectionLabel(), bar->schemaLabel(), bar->encodingLabel()}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->font().pixelSize(), 11);
    }
}

} // namespace
