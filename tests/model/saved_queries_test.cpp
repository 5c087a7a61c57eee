// The saved-query library: saving the editor text under a name, opening one in a new tab,
// deleting, and the stored list across launches.
#include "model/database_model.h"
#include "model/saved_query_list_codec.h"
#include "model/settings_store.h"

#include "support/qstring_printer.h"
#include "support/scratch_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Each test gets its own ScratchSettings member, built before the test body runs and destroyed
// after it, so every DatabaseModel made in a test reads and writes that test's settings.
class SavedQueries : public ::testing::Test {
protected:
    test::ScratchSettings settings;

    // Gives the decoded list stored under savedQueriesKey. It returns empty both when nothing is
    // stored and when the bytes fail to decode, so comparing it with savedQueries() checks that
    // memory and store agree, not just that something was written.
    static std::vector<SavedSQLQuery> stored()
    {
        test::settleSettings();
        const auto bytes = SettingsStore::readData(DatabaseModel::savedQueriesKey);
        if (!bytes) return {};
        return decodeSavedQueryList(*bytes).value_or(std::vector<SavedSQLQuery>{});
    }
};

} // namespace

TEST_F(SavedQueries, WhatSavingKeeps)
{
    // A case with no expected query is a save that must be refused. The id is left default because
    // saving makes a random one, and only its presence is checked.
    const struct {
        const char *name;
        QString typedName;
        QString editor;
        std::optional<SavedSQLQuery> expected; // id aside
    } cases[] = {
        {"name trimmed, inner spaces kept", " \t Daily  report \n", "SELECT 1",
         SavedSQLQuery{{}, "Daily  report", "SELECT 1"}},
        {"text kept verbatim", "q", "\n  SELECT 1;\r\n\n", SavedSQLQuery{{}, "q", "\n  SELECT 1;\r\n\n"}},
        {"not ASCII", QString::fromUtf8("r\xc3\xa9sum\xc3\xa9"), QString::fromUtf8("SELECT '\xf0\x9f\x98\x80'"),
         SavedSQLQuery{{}, "r\xc3\xa9sum\xc3\xa9", "SELECT '\xf0\x9f\x98\x80'"}},
        {"name of spaces only", "   ", "SELECT 1", std::nullopt},
        {"name of line breaks only", "\n\r\n", "SELECT 1", std::nullopt},
        {"empty name", "", "SELECT 1", std::nullopt},
        {"blank editor", "blank", " \n\t ", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scratch store per case, so the one query saved by an earlier case cannot make
        // the size check below see two.
        test::ScratchSettings scratch;
        DatabaseModel model;
        model.setSql(c.editor);
        // A sentinel status: the check after the save shows that saveCurrentQuery leaves the
        // status alone, whether it accepts or refuses.
        model.setStatus("unchanged");
        model.saveCurrentQuery(c.typedName);
        EXPECT_EQ(model.status(), "unchanged");
        if (!c.expected) {
            EXPECT_TRUE(model.savedQueries().empty());
            // A refused save writes nothing at all, not even an empty list, so the key stays
            // absent.
            EXPECT_FALSE(SettingsStore::value(DatabaseModel::savedQueriesKey).isValid()); // nothing written
            continue;
        }
        ASSERT_EQ(model.savedQueries().size(), 1u);
        const SavedSQLQuery &saved = model.savedQueries()[0];
        EXPECT_FALSE(saved.id.isNull());
        EXPECT_EQ(saved.name, c.expected->name);
        EXPECT_EQ(saved.sql, c.expected->sql);
        // The store already matches memory right after the save; no later step is needed to flush
        // it.
        EXPECT_EQ(stored(), model.savedQueries());
    }
}

// Saving twice under one name keeps both entries with distinct ids, so names are not keys. The
// newer save goes to index 0.
TEST_F(SavedQueries, NewestFirstAndKeptAcrossLaunches)
{
    {
        DatabaseModel model;
        model.setSql("SELECT 1");
        model.saveCurrentQuery("same");
        model.setSql("SELECT 2");
        model.saveCurrentQuery("same");
        ASSERT_EQ(model.savedQueries().size(), 2u);
        EXPECT_EQ(model.savedQueries()[0].sql, "SELECT 2");
        EXPECT_EQ(model.savedQueries()[1].sql, "SELECT 1");
        EXPECT_NE(model.savedQueries()[0].id, model.savedQueries()[1].id);
    }
    // The stored form: one compact array of objects with exactly "id", "name" and "sql", the
    // identifier in upper case.
    const QByteArray bytes = *SettingsStore::readData(DatabaseModel::savedQueriesKey);
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject newest = array[0].toObject();
    // QJsonObject::keys() returns keys sorted, so this list rules out any fourth key, whatever
    // order the encoder wrote them in.
    EXPECT_EQ(newest.keys(), (QStringList{"id", "name", "sql"}));
    // Only upper-case hexadecimal digits in 8-4-4-4-12 groups match.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(newest["id"].toString())
                    .hasMatch());
    EXPECT_EQ(newest["sql"].toString(), "SELECT 2");

    // A new model over the same settings loads the list from the store at construction. The model
    // that saved it is already destroyed at this point.
    DatabaseModel relaunched;
    ASSERT_EQ(relaunched.savedQueries().size(), 2u);
    EXPECT_EQ(relaunched.savedQueries(), stored());
}

TEST_F(SavedQueries, OpeningOneAddsANamedTabAndLeavesTheListAlone)
{
    DatabaseModel model;
    model.setSql("SELECT 'saved'\n");
    model.saveCurrentQuery("Top customers");
    const std::vector<SavedSQLQuery> before = model.savedQueries();
    model.setSql("editor text");
    model.setStatus("unchanged");

    model.openSavedQuery(model.savedQueries()[0]); // a reference into the list itself
    // Opening adds a tab after the existing one rather than replacing it, so the first tab keeps
    // the editor text set just before.
    ASSERT_EQ(model.queryTabs().size(), 2u);
    EXPECT_EQ(model.queryTabs()[0].sql, "editor text");
    const VelmoraQueryTab &opened = model.queryTabs()[1];
    EXPECT_EQ(opened.title, "Top customers");
    EXPECT_EQ(opened.sql, "SELECT 'saved'\n");
    EXPECT_FALSE(opened.fileURL.has_value());
    EXPECT_EQ(model.activeQueryID(), opened.id);
    EXPECT_EQ(model.sql(), "SELECT 'saved'\n");
    // The result pane is cleared for the new tab, while the status keeps its sentinel value.
    EXPECT_TRUE(model.result().columns.empty());
    EXPECT_TRUE(model.result().message.empty());
    EXPECT_EQ(model.status(), "unchanged");
    EXPECT_EQ(model.savedQueries(), before);

    // Later edits of the tab do not reach the saved query.
    model.setSql("changed");
    model.saveActiveQuery();
    EXPECT_EQ(model.savedQueries(), before);
}

TEST_F(SavedQueries, DeletingRewritesTheStoredList)
{
    DatabaseModel model;
    model.setSql("SELECT 1");
    model.saveCurrentQuery("one");
    model.setSql("SELECT 2");
    model.saveCurrentQuery("two");
    // Newest first: index 1 holds "one", the earlier save.
    const SavedSQLQuery one = model.savedQueries()[1];
    const SavedSQLQuery two = model.savedQueries()[0];

    model.deleteSavedQuery(two.id);
    EXPECT_EQ(model.savedQueries(), std::vector<SavedSQLQuery>{one});
    EXPECT_EQ(stored(), model.savedQueries());

    // An identifier not in the list changes nothing in memory but still rewrites the store.
    SettingsStore::writeData(DatabaseModel::savedQueriesKey, "not json");
    model.deleteSavedQuery(Uuid::random());
    EXPECT_EQ(model.savedQueries(), std::vector<SavedSQLQuery>{one});
    EXPECT_EQ(stored(), model.savedQueries());
}

TEST_F(SavedQueries, AnUnreadableStoredListStartsEmptyUntilTheNextSave)
{
    // Encoded now, written only after the first model is gone, to show that a readable list loads
    // again.
    const auto valid = *encodeSavedQueryList({{Uuid::random(), "kept", "SELECT 1"}});
    // One element whose id does not parse makes the whole list unreadable.
    SettingsStore::writeData(DatabaseModel::savedQueriesKey, R"([{"id":"not-an-id","name":"x","sql":"y"}])");
    {
        DatabaseModel model;
        EXPECT_TRUE(model.savedQueries().empty());
        EXPECT_EQ(*SettingsStore::readData(DatabaseModel::savedQueriesKey),
                  R"([{"id":"not-an-id","name":"x","sql":"y"}])"); // left as it was
        model.setSql("SELECT 2");
        model.saveCurrentQuery("new");
        // The save writes a list holding only the new query, so the unreadable element is
        // overwritten and lost.
        EXPECT_EQ(stored().size(), 1u);
    }
    SettingsStore::writeData(DatabaseModel::savedQueriesKey, valid);
    DatabaseModel model;
    ASSERT_EQ(model.savedQueries().size(), 1u);
    EXPECT_EQ(model.savedQueries()[0].name, "kept");
}
