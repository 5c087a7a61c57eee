// The workspace model's start-up, persistence and the road of one query against the real server
// and the real keyring; what the server reads as blank and as part of a name.
#include "model/database_model.h"
#include "model/history_list_codec.h"
#include "model/password_store.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "model/statement_text.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "support/test_server.h"
#include "support/throwaway_keyring.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Every test starts from an empty store of its own.
class Model : public ::testing::Test {
protected:
    test::ScratchSettings settings;

    static ConnectionProfile fixtureProfile(const std::string &name = "Fixture") { return test::passwordProfile(name); }

    // Saves a fixture profile with its password in the keyring and selects it.
    static ConnectionProfile connect(DatabaseModel &model, const std::string &password = test::mariadb().password)
    {
        const ConnectionProfile p = fixtureProfile();
        model.save(p, password);
        return p;
    }

    static void waitIdle(DatabaseModel &model)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isRunning(); }, 20000));
    }
};

// Tests that store a profile's password.
class ModelWithKeyring : public Model {
protected:
    void SetUp() override { VELMORA_REQUIRE_THROWAWAY_KEYRING(); }
};

std::string cell(const QueryResult &result, std::size_t row, std::size_t column)
{
    return std::string(result.rows[row][column]);
}

} // namespace

TEST_F(Model, StartsWithADefaultProfileAndOneTabAndStoresNothing)
{
    DatabaseModel model;
    ASSERT_EQ(model.profiles().size(), 1u);
    const ConnectionProfile &p = model.profiles()[0];
    EXPECT_EQ(p.name, "Local MySQL");
    EXPECT_EQ(p.host, "127.0.0.1");
    EXPECT_EQ(p.port, 3306);
    EXPECT_EQ(p.username, "root");
    EXPECT_EQ(p.database, "");
    EXPECT_EQ(model.selectedID(), p.id);
    ASSERT_EQ(model.queryTabs().size(), 1u);
    EXPECT_EQ(model.queryTabs()[0].title, "Query 1");
    EXPECT_EQ(model.activeQueryID(), model.queryTabs()[0].id);
    EXPECT_EQ(model.sql(), "SELECT VERSION() AS server_version;");
    EXPECT_EQ(model.queryTabs()[0].sql, model.sql());
    EXPECT_EQ(model.status(), "Not connected");
    EXPECT_EQ(model.queryDurationText(), "");
    EXPECT_FALSE(model.isRunning());
    EXPECT_TRUE(model.queryHistory().empty());
    EXPECT_TRUE(model.savedQueries().empty());
    EXPECT_FALSE(SettingsStore::readData(DatabaseModel::storageKey).has_value());
}

TEST_F(Model, LoadsEachStoredListOnItsOwn)
{
    std::vector<SQLHistoryEntry> many(250);
    for (std::size_t i = 0; i < many.size(); ++i) many[i].sql = "SELECT " + std::to_string(i);
    SettingsStore::writeData(DatabaseModel::historyKey, *encodeHistoryList(many));
    const ConnectionProfile a = fixtureProfile("A"), b = fixtureProfile("B");
    SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({a, b}));
    {
        DatabaseModel model;
        ASSERT_EQ(model.queryHistory().size(), 200u);
        EXPECT_EQ(model.queryHistory()[199].sql, "SELECT 199");
        EXPECT_EQ(model.profiles(), (std::vector<ConnectionProfile>{a, b}));
        EXPECT_EQ(model.selectedID(), a.id);
    }
    EXPECT_EQ(decodeHistoryList(*SettingsStore::readData(DatabaseModel::historyKey))->size(), 250u);

    // One malformed history element loses the history only.
    SettingsStore::writeData(DatabaseModel::historyKey, R"([{"id":"x"}])");
    {
        DatabaseModel model;
        EXPECT_TRUE(model.queryHistory().empty());
        EXPECT_EQ(model.profiles().size(), 2u);
    }

    // A list stored as text rather than data counts as absent; so does an empty array.
    for (const QVariant &stored : {QVariant(QString::fromUtf8(*encodeProfileList({a}))), QVariant(QByteArray("[]"))}) {
        SettingsStore::remove(DatabaseModel::storageKey);
        SettingsStore::setValue(DatabaseModel::storageKey, stored);
        DatabaseModel model;
        ASSERT_EQ(model.profiles().size(), 1u);
        EXPECT_EQ(model.profiles()[0].name, "Local MySQL");
        EXPECT_EQ(model.selectedID(), model.profiles()[0].id);
    }
}

TEST_F(ModelWithKeyring, SavingAProfileReplacesOrAppendsSelectsAndPersists)
{
    DatabaseModel model;
    const Uuid defaultID = model.profiles()[0].id;
    ConnectionProfile p = fixtureProfile();
    model.save(p, "first-pw");
    ASSERT_EQ(model.profiles().size(), 2u);
    EXPECT_EQ(model.selectedID(), p.id);
    EXPECT_EQ(PasswordStore::read(p.id), "first-pw");

    p.name = "Renamed";
    model.save(p, "");
    ASSERT_EQ(model.profiles().size(), 2u);
    EXPECT_EQ(model.profiles()[1].name, "Renamed");
    EXPECT_EQ(PasswordStore::read(p.id), ""); // an empty password removes the stored one

    test::settleSettings();
    const QByteArray stored = *SettingsStore::readData(DatabaseModel::storageKey);
    EXPECT_FALSE(stored.contains("first-pw"));
    DatabaseModel relaunched;
    ASSERT_EQ(relaunched.profiles().size(), 2u);
    EXPECT_EQ(relaunched.profiles()[0].id, defaultID);
    EXPECT_EQ(relaunched.profiles()[1], p);
    EXPECT_EQ(relaunched.selectedID(), defaultID);
}

// What follows the profile list or the selection (the administration page on screen, the
// dashboard) connects with the saved profile as soon as it hears of it: the password is in the
// keyring by then, for a new profile and for a new password of a listed one.
TEST_F(ModelWithKeyring, WhatFollowsASavedProfileFindsItsPassword)
{
    DatabaseModel model;
    ConnectionProfile p = fixtureProfile("New");
    QStringList heard;
    QObject::connect(&model, &DatabaseModel::profilesChanged, [&] {
        heard.push_back(QStringLiteral("profiles: ") + QString::fromStdString(PasswordStore::read(p.id)));
    });
    QObject::connect(&model, &DatabaseModel::selectedIDChanged, [&] {
        heard.push_back(QStringLiteral("selection: ") + QString::fromStdString(PasswordStore::read(p.id)));
    });
    struct Case {
        const char *name;
        const char *password;
    };
    const Case cases[] = {{"a new profile", "first-pw"}, {"a new password for a listed profile", "second-pw"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        model.save(p, std::string(c.password));
        const QString password = QString::fromUtf8(c.password);
        EXPECT_EQ(heard, (QStringList{"profiles: " + password, "selection: " + password}));
    }
    test::settleSettings();
    PasswordStore::save("", p.id); // leave the keyring as it was found
}

TEST_F(ModelWithKeyring, TheRoadOfOneQuery)
{
    SettingsStore::setValue("preferences.uppercaseKeywords", false);
    DatabaseModel model;
    const ConnectionProfile profile = connect(model);
    model.setSql("select 'a' as x union all select 'b'");
    model.runSQL();
    EXPECT_TRUE(model.isRunning());
    EXPECT_EQ(model.status(), "Connecting…");
    EXPECT_EQ(model.queryDurationText(), "Running…");
    waitIdle(model);

    EXPECT_EQ(model.status(), "Query completed (2 rows)");
    EXPECT_FALSE(model.lastRunFailed());
    EXPECT_EQ(model.sql(), "select 'a' as x union all select 'b'"); // the preference is off
    ASSERT_EQ(model.result().rows.size(), 2u);
    EXPECT_EQ(cell(model.result(), 1, 0), "b");
    EXPECT_EQ(model.queryTabs()[0].sql, model.sql());
    EXPECT_EQ(model.queryTabs()[0].result.rows.size(), 2u);
    EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9]{3} s$").match(model.queryDurationText()).hasMatch())
        << model.queryDurationText().toStdString();
    ASSERT_EQ(model.queryHistory().size(), 1u);
    const SQLHistoryEntry &entry = model.queryHistory()[0];
    EXPECT_TRUE(entry.succeeded);
    EXPECT_EQ(entry.detail, "Query completed (2 rows)");
    EXPECT_EQ(entry.connectionName, profile.name);
    EXPECT_EQ(entry.sql, model.sql().toStdString());

    // A failing statement: "Error", the message in an empty result, a failed entry, a duration.
    model.runSQL(QStringLiteral("SELECT * FROM no_such_db.t"));
    waitIdle(model);
    EXPECT_EQ(model.status(), "Error");
    EXPECT_TRUE(model.lastRunFailed());
    EXPECT_TRUE(model.result().columns.empty());
    EXPECT_EQ(model.result().message, "MySQL error: #42S02Table 'no_such_db.t' doesn't exist");
    ASSERT_EQ(model.queryHistory().size(), 2u);
    EXPECT_FALSE(model.queryHistory()[0].succeeded);
    EXPECT_EQ(model.queryHistory()[0].detail, model.result().message);
    EXPECT_EQ(model.queryTabs()[0].result.rows.size(), 2u); // tabs untouched on failure

    test::settleSettings();
    DatabaseModel relaunched;
    EXPECT_EQ(relaunched.queryHistory(), model.queryHistory());
}

TEST_F(ModelWithKeyring, KeywordsAreUpperCasedBeforeRunningUnlessTurnedOff)
{
    DatabaseModel model;
    connect(model);
    model.setSql("select 1 as one");
    model.runSQL();
    EXPECT_EQ(model.sql(), "SELECT 1 AS one");
    waitIdle(model);
    model.runSQL(QStringLiteral("select 2"));
    waitIdle(model);
    EXPECT_EQ(model.queryHistory()[0].sql, "select 2"); // a selection runs as given
}

TEST_F(ModelWithKeyring, ListingDatabases)
{
    DatabaseModel model;
    connect(model);
    model.loadDatabases();
    EXPECT_EQ(model.queryDurationText(), "");
    waitIdle(model);
    EXPECT_EQ(model.status(), "Connected to Fixture");
    EXPECT_TRUE(model.databases().contains("mysql"));
    EXPECT_TRUE(model.queryHistory().empty());
    EXPECT_EQ(model.queryDurationText(), "");

    DatabaseModel refused;
    connect(refused, "wrong-password");
    refused.loadDatabases();
    waitIdle(refused);
    EXPECT_EQ(refused.status(), "Error");
    EXPECT_TRUE(refused.lastRunFailed());
    EXPECT_EQ(refused.result().message.rfind("MySQL error: #28000Access denied", 0), 0u);
    EXPECT_TRUE(refused.databases().isEmpty());
    EXPECT_TRUE(refused.queryHistory().empty());
    EXPECT_EQ(refused.queryDurationText(), "");
}

TEST_F(Model, NothingRunsWithoutAProfileOrText)
{
    DatabaseModel model;
    model.setSelectedID(std::nullopt);
    model.setSql("select 1");
    model.runSQL();
    EXPECT_EQ(model.status(), "Select a connection");
    EXPECT_EQ(model.sql(), "SELECT 1"); // formatting comes first
    EXPECT_FALSE(model.isRunning());
    EXPECT_TRUE(model.queryHistory().empty());

    model.setSelectedID(model.profiles()[0].id);
    model.setStatus("unchanged");
    model.runSQL(QStringLiteral(" \n\t "));
    model.setSql("  ");
    model.runSQL();
    EXPECT_EQ(model.status(), "unchanged");
    EXPECT_FALSE(model.isRunning());
}

TEST_F(ModelWithKeyring, TwoRunsBackToBack)
{
    SettingsStore::setValue("preferences.uppercaseKeywords", false);
    DatabaseModel model;
    connect(model);
    QStringList whenIdle; // the status each time the running flag falls
    QObject::connect(&model, &DatabaseModel::isRunningChanged, [&] {
        if (!model.isRunning()) whenIdle.push_back(model.status());
    });
    model.runSQL(QStringLiteral("SELECT SLEEP(0.3), 'slow'"));
    model.runSQL(QStringLiteral("SELECT 'quick' UNION ALL SELECT 'twice'"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.queryHistory().size() == 2; }, 20000));
    // The flag falls at the first completion; the last completion decides status and result.
    EXPECT_EQ(whenIdle, (QStringList{"Query completed (1 rows)", "Query completed (2 rows)"}));
    EXPECT_EQ(model.status(), "Query completed (2 rows)");
    EXPECT_EQ(cell(model.result(), 0, 0), "quick");
    EXPECT_FALSE(model.isRunning());
}

TEST_F(ModelWithKeyring, PasswordsNeverReachTheHistory)
{
    SettingsStore::setValue("preferences.uppercaseKeywords", false);
    DatabaseModel model;
    connect(model);
    model.runSQL(QStringLiteral("CREATE USER IF NOT EXISTS 'model_probe'@'localhost' IDENTIFIED BY 'hunter2'"));
    waitIdle(model);
    model.runSQL(QStringLiteral("DROP USER 'model_probe'@'localhost'"));
    waitIdle(model);
    ASSERT_EQ(model.queryHistory().size(), 2u);
    EXPECT_EQ(model.queryHistory()[1].sql,
              "CREATE USER IF NOT EXISTS 'model_probe'@'localhost' IDENTIFIED BY '<secret>'");
    test::settleSettings();
    EXPECT_FALSE(SettingsStore::readData(DatabaseModel::historyKey)->contains("hunter2"));
}

// The server's syntax error quotes the statement, password and all; neither the stored history
// nor the detail the history shows (now or after a restart) keeps it.
TEST_F(ModelWithKeyring, PasswordsQuotedByTheServerNeverReachTheHistory)
{
    DatabaseModel model;
    connect(model);
    model.runSQL(QStringLiteral("CREATE USER 'u3'@'%' BOGUS IDENTIFIED BY 'Echo-7070';"));
    waitIdle(model);
    ASSERT_TRUE(model.lastRunFailed());
    // The run's own result still says what the server said: the user typed it there.
    EXPECT_NE(model.result().message.find("near 'BOGUS IDENTIFIED BY 'Echo-7070'' at line 1"), std::string::npos)
        << model.result().message;

    ASSERT_EQ(model.queryHistory().size(), 1u);
    const SQLHistoryEntry &entry = model.queryHistory()[0];
    EXPECT_EQ(entry.sql, "CREATE USER 'u3'@'%' BOGUS IDENTIFIED BY '<secret>';");
    EXPECT_NE(entry.detail.find("near 'BOGUS IDENTIFIED BY '<secret>'' at line 1"), std::string::npos) << entry.detail;
    EXPECT_EQ(entry.detail.find("Echo-7070"), std::string::npos);
    test::settleSettings();
    EXPECT_FALSE(SettingsStore::readData(DatabaseModel::historyKey)->contains("Echo-7070"));
    QFile file(SettingsStore::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Echo-7070"));

    DatabaseModel relaunched;
    ASSERT_EQ(relaunched.queryHistory().size(), 1u);
    EXPECT_EQ(relaunched.queryHistory()[0].detail, entry.detail);
}

// A history stored by an earlier version with the server's quote as it came is not shown again
// with the password.
TEST_F(Model, StoredMessagesQuotingAPasswordAreRedactedWhenLoaded)
{
    SQLHistoryEntry stored;
    stored.sql = "CREATE USER 'u3'@'%' BOGUS IDENTIFIED BY '<secret>';";
    stored.detail = "MySQL error: #42000You have an error in your SQL syntax; check the manual that corresponds to "
                    "your MariaDB server version for the right syntax to use near 'BOGUS IDENTIFIED BY "
                    "'Echo-7070'' at line 1";
    SettingsStore::writeData(DatabaseModel::historyKey, *encodeHistoryList({stored}));
    DatabaseModel model;
    ASSERT_EQ(model.queryHistory().size(), 1u);
    EXPECT_EQ(model.queryHistory()[0].detail.find("Echo-7070"), std::string::npos) << model.queryHistory()[0].detail;
    EXPECT_NE(model.queryHistory()[0].detail.find("near 'BOGUS IDENTIFIED BY '<secret>'' at line 1"),
              std::string::npos);
}

TEST_F(ModelWithKeyring, ClearingTheHistoryRemovesTheStoredList)
{
    DatabaseModel model;
    connect(model);
    model.runSQL(QStringLiteral("SELECT 1"));
    waitIdle(model);
    test::settleSettings();
    ASSERT_TRUE(SettingsStore::readData(DatabaseModel::historyKey).has_value());
    model.clearQueryHistory();
    EXPECT_TRUE(model.queryHistory().empty());
    test::settleSettings();
    EXPECT_FALSE(SettingsStore::value(DatabaseModel::historyKey).isValid());
}

// The server reads a no-break space as part of a name, not as white space: a text of one is sent
// (and refused by the server), not dropped as blank.
TEST_F(ModelWithKeyring, ANoBreakSpaceIsNoBlankText)
{
    SettingsStore::setValue("preferences.uppercaseKeywords", false);
    DatabaseModel model;
    connect(model);
    model.runSQL(QStringLiteral("\u00A0"));
    EXPECT_TRUE(model.isRunning());
    waitIdle(model);
    EXPECT_EQ(model.status(), "Error");
    EXPECT_NE(model.result().message.find("#42000"), std::string::npos) << model.result().message;
    ASSERT_EQ(model.queryHistory().size(), 1u);
    EXPECT_EQ(model.queryHistory()[0].sql, "\u00A0");
}

// A statement trimmed for sending on its own (the schema editor's, the plan's) keeps what the
// server reads as part of a name: a view column named c<U+00A0> keeps its no-break space.
TEST_F(Model, TrimmingKeepsWhatTheServerReadsAsAName)
{
    const test::ScratchDatabase scratch("vm_trim_");
    const std::string &db = scratch.name;
    struct Case {
        const char *name;
        const char16_t *statement;
        const char *column;
    };
    const Case cases[] = {
        {"a no-break space before the semicolon", u"SELECT 1 AS c\u00A0;\n", "c\u00A0"},
        {"a line separator before ASCII blanks", u"SELECT 2 AS d\u2028 \t;\r\n", "d\u2028"},
        {"an ideographic space at the end", u"\n SELECT 3 AS e\u3000", "e\u3000"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string view = "v" + std::to_string(++n);
        const QString statement = trimmedStatement(QStringLiteral("CREATE VIEW %1.%2 AS ")
                                                       .arg(QString::fromStdString(db), QString::fromStdString(view))
                                                   + QString::fromUtf16(c.statement));
        EXPECT_NO_THROW(test::admin(statement.toStdString()));
        const QueryResult columns = test::admin(
            "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + db + "' AND TABLE_NAME = '"
            + view + "'");
        ASSERT_EQ(columns.rows.size(), 1u);
        EXPECT_EQ(cell(columns, 0, 0), c.column);
    }
}
