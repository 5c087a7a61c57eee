// What the main window relies on of the feature views it presents: the administration pages and
// view, the schema editor target, and the plan, schema editor and transfer sheets.
#include "admin/velmora_admin_page.h"
#include "admin/velmora_administration_view.h"
#include "model/database_model.h"
#include "plan/velmora_explain_view.h"
#include "schema_editor/schema_editor_controller.h"
#include "schema_editor/schema_editor_target.h"
#include "schema_editor/velmora_schema_editor_view.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "transfer/dialog/velmora_database_transfer_view.h"
#include "widgets/content_unavailable_view.h"
#include "widgets/symbol_icons.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <type_traits>

using namespace velmora;

namespace {

// What the main window hands each feature view: the model or the profile, and narrow values and
// closures, never the window's own state.
static_assert(std::is_constructible_v<VelmoraExplainView, DatabaseModel &, const QString &, QWidget *>);
// The schema editor view takes the profile as an optional, so it can be built with no connection
// chosen, as the sheet test below does with std::nullopt.
static_assert(std::is_constructible_v<VelmoraSchemaEditorView, std::optional<ConnectionProfile>, SchemaEditorTarget,
                                      QWidget *>);
// The close action arrives as a plain std::function, and the view accepts a null one, as
// WithoutAProfileAsksForAConnection passes nullptr.
static_assert(std::is_constructible_v<VelmoraAdministrationView, VelmoraAdminPage, std::optional<ConnectionProfile>,
                                      std::function<void()>, QWidget *>);
// The transfer view needs only the model and its parent, so it reads the chosen profile and
// databases from the model itself.
static_assert(std::is_constructible_v<VelmoraDatabaseTransferView, DatabaseModel &, QWidget *>);

TEST(AdminPage, ThirteenPagesInDeclarationOrder)
{
    struct Case {
        VelmoraAdminPage page;
        const char *title;
        const char *symbol;
    };
    // The row order is the order allCases() must return; each row pairs a page with its title,
    // which also serves as its raw value, and the name of its symbol.
    const Case cases[] = {
        {VelmoraAdminPage::serverStatus, "Server Status", "server.rack"},
        {VelmoraAdminPage::clientConnections, "Client Connections", "person.2"},
        {VelmoraAdminPage::users, "Users and Privileges", "person.crop.circle.badge.checkmark"},
        {VelmoraAdminPage::variables, "Status and System Variables", "slider.horizontal.3"},
        {VelmoraAdminPage::dashboard, "Dashboard", "chart.xyaxis.line"},
        {VelmoraAdminPage::performanceReports, "Performance Reports", "chart.bar.xaxis"},
        {VelmoraAdminPage::performanceSchema, "Performance Schema Setup", "gauge.with.dots.needle.67percent"},
        {VelmoraAdminPage::serverLogs, "Server Error Log", "text.alignleft"},
        {VelmoraAdminPage::slowQueries, "Slow Query Analysis", "tortoise"},
        {VelmoraAdminPage::tableIO, "Table I/O Hotspots", "externaldrive"},
        {VelmoraAdminPage::innodbMetrics, "InnoDB Metrics", "internaldrive"},
        {VelmoraAdminPage::innodbLocks, "InnoDB Lock Waits", "lock.shield"},
        {VelmoraAdminPage::connectionStatistics, "Connection Statistics", "network"},
    };
    const auto &all = VelmoraAdminPage::allCases();
    // The sizes are compared first so that cases[i] in the loop stays in range if a page is added
    // or removed.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.title);
        EXPECT_EQ(all[i], c.page);
        EXPECT_EQ(c.page.rawValue(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.page.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.page.icon(), QString::fromUtf8(c.symbol));
        // A misspelled symbol name makes SymbolIcons give a null icon, so each page's symbol must
        // resolve to a real one.
        EXPECT_FALSE(SymbolIcons::icon(c.page.icon()).isNull());
        // The title is the page's identity.
        EXPECT_EQ(VelmoraAdminPage::fromRawValue(c.page.rawValue()), c.page);
    }
    // Lookup matches the exact title only: the lowercase name "dashboard" and an empty string both
    // give no page.
    EXPECT_EQ(VelmoraAdminPage::fromRawValue(QStringLiteral("dashboard")), std::nullopt);
    EXPECT_EQ(VelmoraAdminPage::fromRawValue(QString()), std::nullopt);
    EXPECT_NE(VelmoraAdminPage(VelmoraAdminPage::dashboard), VelmoraAdminPage(VelmoraAdminPage::users));
}

TEST(SchemaEditorTarget, EveryTargetHasAnIdentityOfItsOwn)
{
    const SchemaEditorTarget table(QStringLiteral("shop"), QStringLiteral("orders"));
    const SchemaEditorTarget again(QStringLiteral("shop"), QStringLiteral("orders"));
    const SchemaEditorTarget newTable(QStringLiteral("shop"), std::nullopt);
    EXPECT_EQ(table.database, QStringLiteral("shop"));
    EXPECT_EQ(table.table, QStringLiteral("orders"));
    EXPECT_FALSE(newTable.table.has_value());
    // Two targets built from the same database and table get different ids and compare unequal, so
    // equality follows the id, not the names.
    EXPECT_NE(table.id, again.id);
    EXPECT_NE(table, again);
    // A freshly built target carries a non-null id of its own.
    EXPECT_FALSE(table.id.isNull());
    EXPECT_EQ(table, table);
}

TEST(AdministrationView, OnlyItsSqlEditorButtonCallsClose)
{
    int closes = 0;
    // The closure counts its calls; no profile is passed, which the view accepts.
    VelmoraAdministrationView view(VelmoraAdminPage::variables, std::nullopt, [&] { ++closes; });
    QToolButton *button = view.sqlEditorButton();
    EXPECT_EQ(button->text(), QStringLiteral("SQL Editor"));
    EXPECT_EQ(button->property("symbol").toString(), QStringLiteral("chevron.left.forwardslash.chevron.right"));
    EXPECT_FALSE(button->icon().isNull());
    // The title label is found by its object name "pageTitle"; renaming it breaks this lookup.
    auto *title = view.findChild<QLabel *>(QStringLiteral("pageTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Status and System Variables"));

    // Another page or profile reloads in place and closes nothing.
    view.setPage(VelmoraAdminPage::slowQueries);
    EXPECT_EQ(view.page(), VelmoraAdminPage::slowQueries);
    EXPECT_EQ(title->text(), QStringLiteral("Slow Query Analysis"));
    // A default-constructed profile is enough to check that setProfile stores it and that it
    // compares equal afterwards.
    const ConnectionProfile profile;
    view.setProfile(profile);
    EXPECT_EQ(view.profile(), profile);
    EXPECT_EQ(closes, 0);

    // Only this click may call the close action, which brings the count from 0 to 1.
    button->click();
    EXPECT_EQ(closes, 1);
}

TEST(AdministrationView, WithoutAProfileAsksForAConnection)
{
    VelmoraAdministrationView view(VelmoraAdminPage::dashboard, std::nullopt, nullptr);
    // The placeholder can only become visible once the view is shown; the wait polls for up to
    // five seconds because loading ends later, in the event loop.
    view.show();
    auto *failure = view.findChild<ContentUnavailableView *>(QStringLiteral("failurePlaceholder"));
    ASSERT_NE(failure, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure->isVisible(); }, 5000));
    // The title joins "Unable to Load" with the page's title, here Dashboard.
    EXPECT_EQ(failure->title(), QStringLiteral("Unable to Load Dashboard"));
    EXPECT_EQ(failure->description(), QStringLiteral("Select a MySQL connection first."));
    view.sqlEditorButton()->click(); // no close action: nothing happens
}

TEST(FeatureSheets, CloseThemselvesWithTheirCloseButton)
{
    test::ScratchSettings settings;
    DatabaseModel model;
    // No profile: the plan sheet runs EXPLAIN when shown, and nothing may reach whatever server
    // listens on this machine's usual port.
    model.setSelectedID(std::nullopt);
    // The statement's leading spaces and final line break are kept as given, not trimmed.
    VelmoraExplainView plan(model, QStringLiteral("  SELECT 1\n"));
    EXPECT_EQ(plan.statement(), QStringLiteral("  SELECT 1\n"));
    // A target with no table stands for a new table in "shop".
    VelmoraSchemaEditorView schema(std::nullopt, SchemaEditorTarget(QStringLiteral("shop"), std::nullopt));
    VelmoraDatabaseTransferView transfer(model);

    // Each sheet is opened with open() and must close through its own "closeButton", emitting
    // finished once and hiding.
    for (QDialog *sheet : std::initializer_list<QDialog *>{&plan, &schema, &transfer}) {
        SCOPED_TRACE(sheet->objectName().toStdString());
        QSignalSpy finished(sheet, &QDialog::finished);
        sheet->open();
        auto *close = sheet->findChild<QPushButton *>(QStringLiteral("closeButton"));
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->text(), QStringLiteral("Close"));
        close->click();
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(sheet->isVisible());
    }
    // Without a profile a new table still gets its template; nothing says so until it runs.
    EXPECT_TRUE(schema.controller().proposedSQL().startsWith(QStringLiteral("CREATE TABLE `shop`.`new_table` (")));
}

} // namespace
