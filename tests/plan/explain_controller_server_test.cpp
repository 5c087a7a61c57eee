// The plan run against the real server: both formats of a join on a small schema, a missing
// table's error, and a statement with a second one after it, which the server refuses whole.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "plan/explain_controller.h"
#include "shop_fixture.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "wire/native_mysql_runner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;

namespace {

using test::admin;
using test::id;

class ExplainOnServer : public test::ShopOnServer {
protected:
    static void run(ExplainController &controller)
    {
        controller.loadPlan();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isLoading(); }, 20000));
    }
};

const QString join = QStringLiteral("SELECT c.name, SUM(o.total) FROM customers c JOIN orders o ON o.customer_id = c.id "
                                    "GROUP BY c.name ORDER BY 2 DESC;");

TEST_F(ExplainOnServer, TableAndJSONPlansOfAJoin)
{
    ExplainController controller(*model, join);
    run(controller);
    ASSERT_EQ(controller.errorText(), std::nullopt);
    // MariaDB's tabular plan: ten columns, one row per table.
    EXPECT_EQ(controller.plan().columns,
              (std::vector<std::string>{"id", "select_type", "table", "type", "possible_keys", "key", "key_len", "ref",
                                        "rows", "Extra"}));
    ASSERT_EQ(controller.plan().rows.size(), 2u);
    QStringList tables;
    for (const ResultRow row : controller.plan().rows) tables << QString::fromUtf8(row[2].data(), row[2].size());
    EXPECT_EQ((QSet<QString>{tables.begin(), tables.end()}), (QSet<QString>{"c", "o"}));
    EXPECT_FALSE(controller.planInsights().isEmpty());
    EXPECT_TRUE(controller.copyablePlan().startsWith("id\tselect_type\ttable\t"));
    EXPECT_TRUE(controller.diagnosticReport().startsWith("SQL:\n" + join.chopped(1) + "\n\nPlan observations:\n"));

    // The table plan goes at once, before the JSON run starts (which may end before the call
    // returns on a fast server).
    std::optional<bool> clearedFirst;
    QObject::connect(&controller, &ExplainController::planChanged, &controller, [&] {
        if (!clearedFirst) clearedFirst = controller.plan().columns.empty();
    });
    controller.setUseJSON(true);
    EXPECT_EQ(clearedFirst, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isLoading(); }, 20000));
    ASSERT_EQ(controller.errorText(), std::nullopt);
    ASSERT_EQ(controller.plan().rows.size(), 1u);
    const QJsonDocument document = QJsonDocument::fromJson(controller.copyablePlan().toUtf8());
    EXPECT_TRUE(document.object().contains("query_block")) << controller.copyablePlan().toStdString();
    // The JSON plan gets no observations of its own.
    EXPECT_TRUE(controller.planInsights().isEmpty());
    EXPECT_TRUE(controller.indexDiagnostics().isEmpty());
}

TEST_F(ExplainOnServer, AMissingTableAndASecondStatementFailWithTheServersWords)
{
    struct Case {
        const char *name;
        QString statement;
        const char *startsWith;
    };
    const Case cases[] = {
        {"missing table", QStringLiteral("SELECT * FROM nowhere"),
         "EXPLAIN failed: MySQL error: #42S02Table '"},
        // The statement goes after EXPLAIN as one text, and the session takes one statement per
        // text: the DROP never runs.
        {"a second statement", QStringLiteral("SELECT 1; DROP TABLE orders"), "EXPLAIN failed: MySQL error: #42000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExplainController controller(*model, c.statement);
        run(controller);
        ASSERT_TRUE(controller.errorText().has_value());
        EXPECT_TRUE(controller.errorText()->startsWith(QLatin1String(c.startsWith))) << controller.errorText()->toStdString();
        EXPECT_TRUE(controller.plan().columns.empty());
        EXPECT_TRUE(controller.duration().has_value());
    }
    const QueryResult still = admin("SELECT COUNT(*) FROM " + id(QString::fromStdString(database)) + ".orders");
    EXPECT_EQ(still.rows, (std::vector<std::vector<std::string>>{{"4"}}));
}

} // namespace
