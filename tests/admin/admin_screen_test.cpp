/*
 * Drives the administration view with no server behind it and finds its widgets by object name.
 * With no profile, each load fails with a connection prompt and a Retry button, because nothing
 * starts until the view is shown. Other tests check that the header follows the page, that the
 * filter and auto-refresh controls stay in step with the controller in both directions, and that
 * the SQL editor button calls the close callback. CounterGrid is tested on its own: how a status
 * row becomes a card, how many columns fit a given width, and that hundreds of rows are painted
 * without creating child widgets.
 */
#include "admin/administration_controller.h"
#include "admin/dashboard/counter_grid.h"
#include "admin/velmora_administration_view.h"
#include "support/qstring_printer.h"
#include "widgets/content_unavailable_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Returns nullptr when no child has that object name, and records no test failure for it.
template <typename T>
T *child(const QWidget &view, const char *name)
{
    return view.findChild<T *>(QLatin1String(name));
}

// A missing label yields "<no name>" instead of a null dereference, so an absent widget shows up
// as a failed string comparison.
QString labelText(const QWidget &view, const char *name)
{
    const QLabel *label = child<QLabel>(view, name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Shapes a result like SHOW STATUS output with two columns. The rows are taken as given, so a row
// may have fewer or more cells than there are columns, which the CounterGrid cases rely on.
QueryResult statusRows(std::initializer_list<std::initializer_list<std::string_view>> rows)
{
    QueryResult result;
    result.columns = {"Variable_name", "Value"};
    result.rows = ResultRows(rows);
    return result;
}

} // namespace

TEST(AdministrationScreen, WithoutAProfileItAsksForAConnectionAndOffersRetry)
{
    // With no profile and no close callback, the only possible load outcome is the connection
    // prompt, so no server is needed.
    VelmoraAdministrationView view(VelmoraAdminPage::dashboard, std::nullopt, nullptr);
    EXPECT_EQ(labelText(view, "connectionLabel"), QStringLiteral("No Connection"));
    EXPECT_EQ(labelText(view, "pageTitle"), QStringLiteral("Dashboard"));
    // Nothing runs before the screen is shown.
    EXPECT_FALSE(view.controller()->started());
    EXPECT_EQ(view.mainArea(), VelmoraAdministrationView::MainArea::noData);

    view.resize(900, 600);
    view.show();
    // qWaitFor spins the event loop until the controller reports the failure triggered by showing
    // the view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.controller()->errorMessage().has_value(); }, 5000));
    EXPECT_EQ(view.mainArea(), VelmoraAdministrationView::MainArea::failure);
    auto *failure = child<ContentUnavailableView>(view, "failurePlaceholder");
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->title(), QStringLiteral("Unable to Load Dashboard"));
    EXPECT_EQ(failure->description(), QStringLiteral("Select a MySQL connection first."));
    EXPECT_EQ(failure->symbol(), QStringLiteral("exclamationmark.triangle"));
    ASSERT_TRUE(failure->actionButton()->isVisible());
    EXPECT_EQ(failure->actionButton()->text(), QStringLiteral("Retry"));
    EXPECT_TRUE(child<QToolButton>(view, "refreshButton")->isEnabled());
    EXPECT_EQ(labelText(view, "updatedLabel"), QStringLiteral("Not loaded"));
    // After a failed first load, the footer keeps its initial "Not loaded" and "0 rows".
    EXPECT_EQ(labelText(view, "rowCountLabel"), QStringLiteral("0 rows"));

    // "Retry" refreshes again, which sets the same message again.
    QSignalSpy errors(view.controller(), &AdministrationController::errorMessageChanged);
    // The message text does not change on Retry, yet the spy sees errorMessageChanged. The signal
    // is therefore emitted on each failure, not only when the value differs.
    failure->actionButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() > 0; }, 5000));
    EXPECT_EQ(view.controller()->errorMessage(), QStringLiteral("Select a MySQL connection first."));
    EXPECT_EQ(failure->title(), QStringLiteral("Unable to Load Dashboard"));

    // Another page names itself in the same placeholder.
    view.setPage(VelmoraAdminPage::variables);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.mainArea() == VelmoraAdministrationView::MainArea::failure; }, 5000));
    // The title embeds the page's raw value: variables gives "Unable to Load Status and System
    // Variables".
    EXPECT_EQ(failure->title(), QStringLiteral("Unable to Load Status and System Variables"));
}

TEST(AdministrationScreen, TheHeaderAndTheRowsBelowTheResultFollowThePage)
{
    VelmoraAdministrationView view(VelmoraAdminPage::serverStatus, std::nullopt, nullptr);
    auto *filter = child<QLineEdit>(view, "filterField");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->placeholderText(), QStringLiteral("Filter results"));
    // Shown wide: the filter has its full width while the header has room; a narrow screen
    // shortens it.
    view.resize(1200, 700);
    view.show();
    for (VelmoraAdminPage page : VelmoraAdminPage::allCases()) {
        SCOPED_TRACE(page.rawValue().toStdString());
        view.setPage(page);
        EXPECT_EQ(view.page(), page);
        EXPECT_EQ(labelText(view, "pageTitle"), page.rawValue());
        // Only serverStatus and dashboard show counter cards, and the filter is hidden exactly for
        // those two pages.
        const bool counters = page == VelmoraAdminPage::serverStatus || page == VelmoraAdminPage::dashboard;
        EXPECT_EQ(filter->isHidden(), counters);
        // Processing events applies the pending layout, so the width read next belongs to this
        // page rather than the previous one.
        QCoreApplication::processEvents();
        if (!counters) {
            EXPECT_EQ(filter->width(), 175);
        }

        const std::optional<QString> guidance = view.controller()->diagnosticGuidance();
        // The guidance label is hidden exactly when the controller has no guidance, and value_or
        // expects an empty text in that case.
        EXPECT_EQ(child<QLabel>(view, "guidanceLabel")->isHidden(), !guidance.has_value());
        EXPECT_EQ(labelText(view, "guidanceLabel"), guidance.value_or(QString()));
        // No samples yet, and no rows for the account controls.
        EXPECT_TRUE(child<QWidget>(view, "sampleBar")->isHidden());
        // Process controls appear only on clientConnections; account controls stay hidden because
        // no rows have loaded.
        EXPECT_EQ(child<QWidget>(view, "processControlsSlot")->isHidden(), page != VelmoraAdminPage::clientConnections);
        EXPECT_TRUE(child<QWidget>(view, "accountControlsSlot")->isHidden());
    }
}

TEST(AdministrationScreen, TheHeaderControlsSetTheControllerState)
{
    VelmoraAdministrationView view(VelmoraAdminPage::variables, std::nullopt, nullptr);
    AdministrationController *c = view.controller();

    auto *filter = child<QLineEdit>(view, "filterField");
    // Typing updates the controller's search text on each keystroke, and setting it on the
    // controller rewrites the field.
    QTest::keyClicks(filter, QStringLiteral("innodb"));
    EXPECT_EQ(c->searchText(), QStringLiteral("innodb"));
    c->setSearchText(QStringLiteral("thread"));
    EXPECT_EQ(filter->text(), QStringLiteral("thread"));

    auto *autoRefresh = child<QCheckBox>(view, "autoRefreshCheckBox");
    ASSERT_NE(autoRefresh, nullptr);
    EXPECT_EQ(autoRefresh->text(), QStringLiteral("Auto-refresh"));
    EXPECT_EQ(autoRefresh->toolTip(), QStringLiteral("Refresh every five seconds"));
    // Auto-refresh starts out on, and clicking the box clears the controller's flag directly.
    EXPECT_TRUE(autoRefresh->isChecked());
    autoRefresh->click();
    EXPECT_FALSE(c->autoRefresh());
    c->setAutoRefresh(true);
    EXPECT_TRUE(autoRefresh->isChecked());

    auto *refresh = child<QToolButton>(view, "refreshButton");
    EXPECT_EQ(refresh->text(), QStringLiteral("Refresh"));
    EXPECT_EQ(refresh->property("symbol").toString(), QStringLiteral("arrow.clockwise"));

    // A profile's name stands in the connection line.
    ConnectionProfile profile;
    // The angle brackets show that the label displays the name as plain text.
    profile.name = "Reporting <replica>";
    view.setProfile(profile);
    EXPECT_EQ(labelText(view, "connectionLabel"), QStringLiteral("Reporting <replica>"));
    view.setProfile(std::nullopt);
    EXPECT_EQ(labelText(view, "connectionLabel"), QStringLiteral("No Connection"));
}

TEST(AdministrationScreen, SqlEditorClosesTheScreenWhileItIsShown)
{
    int closes = 0;
    VelmoraAdministrationView view(VelmoraAdminPage::clientConnections, std::nullopt, [&] { ++closes; });
    view.show();
    // The test waits for the first load to settle into its failure, so the click happens on a
    // shown screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.controller()->errorMessage().has_value(); }, 5000));
    EXPECT_EQ(closes, 0);
    view.sqlEditorButton()->click();
    // The callback runs once per click and never during loading.
    EXPECT_EQ(closes, 1);
}

// For each row, the first cell becomes the caption with underscores turned into spaces, and the
// second is shown unchanged. A row with fewer than two cells still takes up a cell but draws no
// card.
TEST(CounterGrid, ACardShowsTheNameWithSpacesAndTheValueAsSent)
{
    struct Case {
        const char *name;
        std::initializer_list<std::string_view> row;
        bool card;
        const char *caption;
        const char *value;
    };
    const Case cases[] = {
        {"underscores become spaces", {"Innodb_buffer_pool_reads", "12345"}, true, "Innodb buffer pool reads", "12345"},
        {"the value is not formatted", {"Bytes_received", "0001234567.50"}, true, "Bytes received", "0001234567.50"},
        {"cells past the second are ignored", {"Uptime", "60", "extra"}, true, "Uptime", "60"},
        {"a single cell leaves the cell empty", {"Threads_running"}, false, "", ""},
        {"an empty row leaves the cell empty", {}, false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CounterGrid grid;
        grid.setResult(statusRows({c.row}));
        // cellCount counts rows whether or not they produce a card.
        EXPECT_EQ(grid.cellCount(), 1);
        EXPECT_EQ(grid.hasCard(0), c.card);
        EXPECT_EQ(grid.caption(0), QString::fromUtf8(c.caption));
        EXPECT_EQ(grid.value(0), QString::fromUtf8(c.value));
    }
}

TEST(CounterGrid, AsManyColumnsAsFitAtTheMinimumWidth)
{
    struct Case {
        const char *name;
        int width;
        int columns;
    };
    // The cases imply a 180-pixel card and a 12-pixel gap: n columns need 180n + 12(n−1). So 371
    // fits one, 372 fits two, 600 fits three (564 needed), and four would need 756.
    const Case cases[] = {
        {"narrower than one card", 100, 1},
        {"one card exactly", 180, 1},
        {"just short of two", 371, 1},
        {"two cards and the gap", 372, 2},
        {"three", 600, 3},
    };
    // One grid serves every case because columnCount takes the width as an argument.
    CounterGrid grid;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid.columnCount(c.width), c.columns);
    }
}

TEST(CounterGrid, SeveralHundredRowsArePaintedNotBuilt)
{
    // The variables list, shown as cards after a change to Server Status until its rows arrive.
    QueryResult result;
    result.columns = {"Variable_name", "Value"};
    for (int i = 0; i < 650; ++i) {
        const std::string name = "variable_" + std::to_string(i);
        // Every seventh value is 200 digits long, too wide for a card, which exercises the
        // shrinking and eliding done during render.
        const std::string value(i % 7 == 0 ? 200 : 3, '9'); // some too long for a card
        result.rows.push_back({name, value});
    }
    CounterGrid grid;
    grid.setResult(result);
    // Sizing to heightForWidth lays all 650 cells out at three per line before the rectangles are
    // read.
    grid.resize(600, grid.heightForWidth(600));
    // No child widgets exist even for 650 rows, because the cards are drawn rather than created as
    // widgets.
    EXPECT_TRUE(grid.findChildren<QWidget *>().isEmpty());

    // 217 lines of three cards, each card at least the minimum height and the padding.
    const int card = CounterGrid::minimumContentHeight + 2 * CounterGrid::padding;
    EXPECT_GE(grid.heightForWidth(600), 217 * card + 216 * CounterGrid::spacing);
    // Cell 649 is on the last line, and its bottom edge is the grid's full height, so nothing is
    // added below the last line.
    EXPECT_EQ(grid.cellRect(649).top(), grid.heightForWidth(600) - grid.cellRect(649).height());
    // With three columns, cell 4 sits directly below cell 1 at the same left edge.
    EXPECT_EQ(grid.cellRect(4).left(), grid.cellRect(1).left());
    EXPECT_GE(grid.cellRect(0).height(), card);

    // The image is capped at 2000 pixels tall so that rendering stays small while still drawing
    // cards, including long values.
    QImage image(grid.size().boundedTo(QSize(600, 2000)), QImage::Format_ARGB32);
    grid.render(&image); // long values shrink and then elide within their cards
}
