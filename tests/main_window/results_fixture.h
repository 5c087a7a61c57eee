#pragma once

// A main view whose model talks to the scripted server: each statement text a test runs is
// answered with the reply the test gave for it, so results of any shape reach the panels
// through the model exactly as a real statement's would.
#include "main_view_fixture.h"

#include "admin/velmora_admin_page.h"
#include "support/fake_mysql_server.h"
#include "support/scripted_file_chooser.h"
#include "wire/native_mysql_runner.h"

#include <QTest>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test {

class ResultsTest : public MainViewTest {
protected:
    using Reply = std::function<void(FakeSession &)>;

    static Reply rows(std::vector<Column> columns, std::vector<Row> rows)
    {
        return [columns = std::move(columns), rows = std::move(rows)](FakeSession &s) { s.resultSet(columns, rows); };
    }

    // `count` rows: id 1…count, a name, and a kind that cycles through three words.
    static std::vector<Row> numberedRows(int count)
    {
        static const char *const kinds[] = {"gadget", "Widget", "Gizmo"};
        std::vector<Row> out;
        out.reserve(std::size_t(count));
        for (int i = 1; i <= count; ++i) out.push_back({std::to_string(i), "item-" + std::to_string(i), kinds[i % 3]});
        return out;
    }

    // Starts the scripted server with the replies and a model whose selected profile uses it.
    void serve(std::map<std::string, Reply> replies)
    {
        replies.emplace("SHOW DATABASES;", rows({"Database"}, {{"shop"}}));
        // The window opens on the Dashboard page, which loads its counters at once.
        replies.emplace(VelmoraAdminPage(VelmoraAdminPage::dashboard).statement().toStdString(),
                        rows({"Variable_name", "Value"}, {{"Uptime", "1"}}));
        server = std::make_unique<FakeMySQLServer>(
            [replies = std::move(replies)](FakeSession &s) {
                s.acceptLogin();
                s.allowUnreadInput();
                for (;;) {
                    std::string sql;
                    try {
                        sql = s.expectQuery();
                    } catch (const FakeServerFailure &) {
                        return; // the client went away, or the test is over
                    }
                    const auto reply = replies.find(sql);
                    if (reply == replies.end()) {
                        s.err(1064, "42000", "no reply scripted for " + sql);
                        return;
                    }
                    reply->second(s);
                }
            },
            1, std::chrono::milliseconds(60000));
        ConnectionProfile profile;
        profile.name = "Scripted";
        profile.port = server->port();
        profileID = profile.id;
        storeProfiles({profile});
        makeModel(true);
    }

    // Runs the statement through the model and waits for its outcome.
    void run(const char *sql)
    {
        model->runSQL(QString::fromUtf8(sql));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000)) << "still running: " << sql;
    }

    void TearDown() override
    {
        view.reset();
        if (server) {
            NativeMySQLRunner::disconnect(profileID);
            EXPECT_EQ(server->finish(), "");
        }
    }

    std::unique_ptr<FakeMySQLServer> server;
    Uuid profileID;
};

} // namespace velmora::test
