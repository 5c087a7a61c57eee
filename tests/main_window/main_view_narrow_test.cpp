// The window at every size it allows: in the main toolbar, the query toolbar and the result
// header and footer nothing overlaps, nothing is cut off at an edge, and every text either fits or
// ends in an ellipsis.
#include "main_window/main_toolbar.h"
#include "main_window/query_toolbar.h"
#include "main_window/results_panel.h"
#include "results_fixture.h"
#include "support/bar_layout_check.h"

#include <QSplitter>

using namespace velmora;
using velmora::test::ResultsTest;

namespace {

TEST_F(ResultsTest, NothingOverlapsOrIsCutAtAnySizeTheWindowAllows)
{
    struct Case {
        const char *name;
        QSize size;
        bool widestNavigator; // the workspace at its narrowest
    };
    const Case cases[] = {
        {"smallest window", {800, 520}, false},
        {"smallest window, widest navigator", {800, 520}, true},
        {"1024 wide", {1024, 600}, false},
        {"1024 wide, widest navigator", {1024, 600}, true},
        {"default size", {1200, 800}, false},
    };
    serve({{"SELECT * FROM items", rows({"id", "customer_name_with_a_long_label", "kind"}, numberedRows(2500))}});
    MainView &v = showView(true);
    showSqlWorkspace();
    run("SELECT * FROM items");
    ASSERT_FALSE(v.resultsPanel()->controls()->isHidden());
    model->setSelectedDatabase(QStringLiteral("warehouse_reporting_archive"));
    v.resultsPanel()->sortPicker()->setCurrentIndex(1);
    emit v.resultsPanel()->sortPicker()->activated(1);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        v.resize(c.size);
        settle();
        const int navigator = c.widestNavigator ? MainView::navigatorMaximumWidth : MainView::navigatorIdealWidth;
        v.navigatorSplit()->setSizes({navigator, c.size.width() - navigator});
        settle();
        EXPECT_EQ(v.width(), c.size.width());
        test::expectBarReadsWhole(v.mainToolbar());
        test::expectBarReadsWhole(v.queryToolbar());
        test::expectBarReadsWhole(v.resultsPanel()->header());
        test::expectBarReadsWhole(v.resultsPanel()->footer());
    }
}

} // namespace
