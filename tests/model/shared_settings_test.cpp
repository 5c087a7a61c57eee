// The stored lists are shared by every instance of the program on one settings file: what one
// instance saves is never lost to another's save, a list another instance changed is read again,
// and a stored list that cannot be read is kept in a copy before anything is written over it.
#include "model/database_model.h"
#include "model/history_list_codec.h"
#include "model/profile_list_codec.h"
#include "model/saved_query_list_codec.h"
#include "model/settings_queue.h"
#include "model/settings_store.h"

#include "file_size_limit.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "support/scratch_settings.h"
#include "support/stored_profiles.h"
#include "wire/native_mysql_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace velmora;

namespace {

bool hasName(const std::vector<ConnectionProfile> &profiles, const std::string &name)
{
    return std::any_of(profiles.begin(), profiles.end(), [&](const ConnectionProfile &p) { return p.name == name; });
}

bool hasQuery(const std::vector<SavedSQLQuery> &saved, const std::string &name)
{
    return std::any_of(saved.begin(), saved.end(), [&](const SavedSQLQuery &q) { return q.name == name; });
}

std::vector<std::string> statements(const std::vector<SQLHistoryEntry> &history)
{
    std::vector<std::string> sql;
    for (const SQLHistoryEntry &entry : history) sql.push_back(entry.sql);
    return sql;
}

std::vector<std::string> names(const std::vector<SavedSQLQuery> &saved)
{
    std::vector<std::string> names;
    for (const SavedSQLQuery &query : saved) names.push_back(query.name);
    return names;
}

// Runs the change probe: `count` additions of one to `key`, each under the change lock, from a
// process of its own.
std::unique_ptr<QProcess> startProbe(const QString &key, int count)
{
    auto probe = std::make_unique<QProcess>();
    probe->start(QStringLiteral(VELMORA_SETTINGS_CHANGE_PROBE),
                 {SettingsStore::filePath(), key, QString::number(count)});
    return probe;
}

// Leaves the settings file as another instance that writes through QSettings would leave it: not
// through this process's own QSettings cache of the file, which knows nothing of that write.
void storeAsAnotherInstance(const QString &key, const QVariant &value)
{
    const QString file = SettingsStore::filePath();
    const QString copy = file + QStringLiteral(".another-instance");
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(file, copy));
    {
        QSettings other(copy, QSettings::IniFormat);
        other.setValue(key, value);
        other.sync();
        ASSERT_EQ(other.status(), QSettings::NoError);
    }
    ASSERT_EQ(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()), 0);
}

// The copies of unreadable stored lists beside the settings file.
QStringList keptCopies()
{
    return QDir(QFileInfo(SettingsStore::filePath()).absolutePath())
        .entryList({QStringLiteral("*.unreadable-*")}, QDir::Files, QDir::Name);
}

} // namespace

// Two windows open on one settings file, each started before the other saved anything: a
// profile, a saved query and a history entry from each, an edit of a profile and the deletion of
// the other's saved query all survive, in a fresh start and in the window that did not make them.
TEST(SharedSettings, TwoModelsOnOneFileKeepEachOthersChanges)
{
    test::ScratchSettings settings;
    test::FakeMySQLServer server([](test::FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("SELECT 'from A'");
        s.resultSet({"x"}, {{"a"}});
        s.expectQuery("SELECT 'from B'");
        s.resultSet({"x"}, {{"b"}});
    });
    ConnectionProfile shared;
    shared.name = "Shared";
    shared.port = server.port();
    ASSERT_TRUE(SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({shared})));

    DatabaseModel a;
    DatabaseModel b;
    ConnectionProfile fromA;
    fromA.name = "Added by A";
    fromA.port = 1;
    a.save(fromA, std::nullopt);
    a.setSql(QStringLiteral("SELECT 'from A'"));
    a.saveCurrentQuery(QStringLiteral("A's query"));

    // B still shows the lists it read at start: no event has reached it since.
    ConnectionProfile fromB;
    fromB.name = "Added by B";
    fromB.port = 1;
    b.save(fromB, std::nullopt);
    ConnectionProfile renamed = fromA;
    renamed.name = "Added by A, renamed by B";
    b.save(renamed, std::nullopt);
    b.setSql(QStringLiteral("SELECT 'from B'"));
    b.saveCurrentQuery(QStringLiteral("B's query"));

    // Both run a statement on the shared profile; each enters its own history.
    a.setSelectedID(shared.id);
    b.setSelectedID(shared.id);
    a.runSQL(QStringLiteral("SELECT 'from A'"));
    b.runSQL(QStringLiteral("SELECT 'from B'"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a.isRunning() && !b.isRunning(); }, 20000));

    // A reads what B changed without being asked, and deletes B's query by its identifier.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasQuery(a.savedQueries(), "B's query"); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasName(a.profiles(), "Added by B"); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.queryHistory().size() == 2; }, 10000));
    const auto bQuery = std::find_if(a.savedQueries().begin(), a.savedQueries().end(),
                                     [](const SavedSQLQuery &q) { return q.name == "B's query"; });
    a.deleteSavedQuery(bQuery->id);
    test::settleSettings();

    DatabaseModel fresh;
    std::vector<std::string> names;
    for (const ConnectionProfile &p : fresh.profiles()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Shared", "Added by A, renamed by B", "Added by B"}));
    ASSERT_EQ(fresh.savedQueries().size(), 1u);
    EXPECT_EQ(fresh.savedQueries()[0].name, "A's query");
    EXPECT_EQ(statements(fresh.queryHistory()), (std::vector<std::string>{"SELECT 'from B'", "SELECT 'from A'"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.savedQueries() == fresh.savedQueries(); }, 10000));
    NativeMySQLRunner::disconnect(shared.id);
    EXPECT_EQ(server.finish(), "");
}

// A profile edited in one window while another changed it: the edit's save takes the fields its
// user changed and keeps what the other window stored in the rest, whether or not the editing
// window had read that change yet.
TEST(SharedSettings, AnEditKeepsWhatAnotherWindowStoredInTheFieldsItDidNotChange)
{
    struct Case {
        const char *name;
        std::function<void(ConnectionProfile &)> edit; // what the user of window O changed
        bool oReadsFirst;                              // O has read N's change before it saves
        std::string storedName;
        std::string host;
    };
    const Case cases[] = {
        {"nothing changed", [](ConnectionProfile &) {}, false, "B-renamed-N", "db.local"},
        {"nothing changed, the rename read first", [](ConnectionProfile &) {}, true, "B-renamed-N", "db.local"},
        {"the host changed", [](ConnectionProfile &p) { p.host = "replica.local"; }, false, "B-renamed-N",
         "replica.local"},
        {"renamed too", [](ConnectionProfile &p) { p.name = "B-renamed-O"; }, false, "B-renamed-O", "db.local"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings settings;
        ConnectionProfile b;
        b.name = "B-prof";
        b.host = "db.local";
        b.port = 1;
        ASSERT_TRUE(SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({b})));
        DatabaseModel o;
        DatabaseModel n;

        // O opens the editor on B; N renames B and stores it.
        ProfileEdit edit{b, b};
        c.edit(edit.edited);
        ConnectionProfile renamed = b;
        renamed.name = "B-renamed-N";
        n.save(renamed, std::nullopt);
        test::settleSettings();
        if (c.oReadsFirst) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return hasName(o.profiles(), "B-renamed-N"); }, 10000));
        }

        o.save(edit, std::nullopt);
        test::settleSettings();
        const auto stored = test::storedProfiles();
        ASSERT_TRUE(stored.has_value());
        ASSERT_EQ(stored->size(), 1u);
        EXPECT_EQ(stored->front().name, c.storedName);
        EXPECT_EQ(stored->front().host, c.host);
        EXPECT_EQ(o.profiles(), *stored) << "the saving window shows what is stored";
        EXPECT_EQ(o.selectedID(), b.id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return n.profiles() == *stored; }, 10000));
    }
}

// Two windows started before anything was stored each make a default profile. Once one of them
// stores profiles, the other shows the stored list, with its one default, and stores its own
// profiles beside them.
TEST(SharedSettings, WindowsStartedBeforeAnythingWasStoredShowOneDefault)
{
    struct Case {
        const char *name;
        bool secondSavesBeforeReading;
        bool folderThere; // else the first write makes the settings folder
    };
    const Case cases[] = {{"the second reads what the first stored", false, true},
                          {"the second saves a profile before it has read it", true, true},
                          {"the settings folder is made by the first window's save", false, false}};
    const auto defaults = [](const std::vector<ConnectionProfile> &profiles) {
        return std::count_if(profiles.begin(), profiles.end(),
                             [](const ConnectionProfile &p) { return p.name == "Local MySQL"; });
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings settings;
        // The preferences live in the settings folder; without them, it is made by the first
        // write, and each window still hears of the other's writes.
        if (c.folderThere) {
            ASSERT_TRUE(SettingsStore::setValue(QStringLiteral("preferences.tabWidth"), 4));
        }
        DatabaseModel first;
        DatabaseModel second;
        ConnectionProfile a;
        a.name = "From the first";
        a.port = 1;
        first.save(a, std::nullopt);
        ConnectionProfile b;
        b.name = "From the second";
        b.port = 1;
        if (c.secondSavesBeforeReading) second.save(b, std::nullopt);
        test::settleSettings();
        if (!c.secondSavesBeforeReading) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return hasName(second.profiles(), "From the first"); }, 10000));
            EXPECT_EQ(defaults(second.profiles()), 1);
            EXPECT_TRUE(second.selected().has_value()) << "its own default gone, a stored profile is selected";
            second.save(b, std::nullopt);
            test::settleSettings();
        }

        const auto stored = test::storedProfiles();
        ASSERT_TRUE(stored.has_value());
        std::vector<std::string> names;
        for (const ConnectionProfile &p : *stored) names.push_back(p.name);
        EXPECT_EQ(names, (std::vector<std::string>{"Local MySQL", "From the first", "From the second"}));
        EXPECT_EQ(second.profiles(), *stored);
        EXPECT_EQ(defaults(second.profiles()), 1);
        EXPECT_EQ(second.selectedID(), b.id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return first.profiles() == *stored; }, 10000));
    }
}

// Two processes change one key of one file at the same time, each through the change lock: every
// change of both is kept.
TEST(SharedSettings, ChangesFromTwoProcessesAtOnceAreAllKept)
{
    test::ScratchSettings settings;
    const QString key = QStringLiteral("probe.counter");
    constexpr int changesEach = 150;
    std::vector<std::unique_ptr<QProcess>> probes;
    for (int i = 0; i < 2; ++i) {
        probes.push_back(startProbe(key, changesEach));
        ASSERT_TRUE(probes.back()->waitForStarted(10000));
    }
    for (const auto &probe : probes) {
        ASSERT_TRUE(probe->waitForFinished(120000));
        EXPECT_EQ(probe->exitCode(), 0) << probe->readAllStandardError().toStdString();
    }
    EXPECT_EQ(SettingsStore::value(key).toString(), QString::number(2 * changesEach));
}

// Without the change lock (something else at its path) no change is made: two processes that
// would each have gone ahead unlocked, and lost each other's changes, both refuse.
TEST(SharedSettings, ChangesThatCannotTakeTheLockAreNotMade)
{
    test::ScratchSettings settings;
    const QString key = QStringLiteral("probe.counter");
    const QString file = SettingsStore::filePath();
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral(".changes.lock")));
    std::vector<std::unique_ptr<QProcess>> probes;
    for (int i = 0; i < 2; ++i) {
        probes.push_back(startProbe(key, 150));
        ASSERT_TRUE(probes.back()->waitForStarted(10000));
    }
    for (const auto &probe : probes) {
        ASSERT_TRUE(probe->waitForFinished(120000));
        EXPECT_EQ(probe->exitCode(), 1);
        EXPECT_EQ(probe->readAllStandardError().trimmed().toStdString(), (file + " cannot be written").toStdString());
    }
    EXPECT_FALSE(QFileInfo::exists(file));
}

// A write that failed (a full disk, here a file-size limit) is not kept anywhere to be written
// later: another process's changes made after it survive this process's next write, round after
// round.
TEST(SharedSettings, AWriteThatFailedIsNotWrittenLater)
{
    test::ScratchSettings settings;
    const QString key = QStringLiteral("probe.counter");
    ASSERT_TRUE(SettingsStore::setValue(key, 100));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        {
            test::FileSizeLimit limit(8);
            EXPECT_FALSE(SettingsStore::setValue(key, 200));
        }
        const auto probe = startProbe(key, 5);
        ASSERT_TRUE(probe->waitForFinished(60000));
        ASSERT_EQ(probe->exitCode(), 0) << probe->readAllStandardError().toStdString();
        ASSERT_TRUE(SettingsStore::setValue(QStringLiteral("other"), round));
        const QByteArray expected = "probe.counter=" + QByteArray::number(100 + 5 * round) + '\n';
        EXPECT_TRUE(test::fileBytes(SettingsStore::filePath()).contains(expected))
            << test::fileBytes(SettingsStore::filePath()).toStdString();
    }
}

// The same with a saved query: one whose save was reported as failed never turns up later, and
// what another instance saved meanwhile is kept.
TEST(SharedSettings, ASavedQueryThatWasNotSavedStaysUnsaved)
{
    test::ScratchSettings settings;
    const SavedSQLQuery first{Uuid::random(), "A1", "SELECT 'A1'"};
    ASSERT_TRUE(SettingsStore::writeData(DatabaseModel::savedQueriesKey, *encodeSavedQueryList({first})));
    DatabaseModel a;
    const auto save = [&a](const char *name) {
        a.setSql(QStringLiteral("SELECT '%1'").arg(QLatin1String(name)));
        a.saveCurrentQuery(QLatin1String(name));
    };
    {
        test::FileSizeLimit limit(8);
        save("A2");
        test::settleSettings();
    }
    EXPECT_EQ(a.status(), "Settings not saved: " + SettingsStore::filePath() + " cannot be written");

    const SavedSQLQuery fromB{Uuid::random(), "B1", "SELECT 'B1'"};
    storeAsAnotherInstance(QString::fromLatin1(DatabaseModel::savedQueriesKey), *encodeSavedQueryList({fromB, first}));
    save("A3");
    test::settleSettings();

    DatabaseModel fresh;
    EXPECT_EQ(names(fresh.savedQueries()), (std::vector<std::string>{"A3", "B1", "A1"}));
    EXPECT_EQ(names(a.savedQueries()), names(fresh.savedQueries()));
}

// Clearing the history in one window clears it in every window; a statement run afterwards in
// another window starts the history again rather than bringing back what was cleared.
TEST(SharedSettings, ClearingTheHistoryClearsItInEveryWindow)
{
    test::ScratchSettings settings;
    test::FakeMySQLServer server([](test::FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("SELECT 'after-clear'");
        s.resultSet({"x"}, {{"after-clear"}});
    });
    ConnectionProfile profile;
    profile.name = "Scripted";
    profile.port = server.port();
    ASSERT_TRUE(SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile})));
    std::vector<SQLHistoryEntry> earlier(3);
    for (std::size_t i = 0; i < earlier.size(); ++i) earlier[i].sql = "SELECT " + std::to_string(i + 1);
    ASSERT_TRUE(SettingsStore::writeData(DatabaseModel::historyKey, *encodeHistoryList(earlier)));

    DatabaseModel e;
    DatabaseModel f;
    ASSERT_EQ(f.queryHistory().size(), 3u);
    e.clearQueryHistory();
    test::settleSettings();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.queryHistory().empty(); }, 10000));

    f.runSQL(QStringLiteral("SELECT 'after-clear'"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.isRunning(); }, 20000));
    test::settleSettings();
    DatabaseModel fresh;
    EXPECT_EQ(statements(fresh.queryHistory()), (std::vector<std::string>{"SELECT 'after-clear'"}));
    EXPECT_EQ(statements(f.queryHistory()), statements(fresh.queryHistory()));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return statements(e.queryHistory()) == statements(fresh.queryHistory()); }, 10000));
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

// A stored list that does not decode still reads as nothing, and is left as it is until a change
// of that list is saved; then its text is first kept in a file beside the settings file, and the
// status says once which list it was and where its text is.
TEST(SharedSettings, AnUnreadableListIsKeptInACopyBeforeItIsReplaced)
{
    ConnectionProfile kept;
    kept.name = "Kept";
    ConnectionProfile textPort;
    textPort.name = "Port as text";
    QByteArray profiles = *encodeProfileList({kept, textPort});
    const int port = profiles.lastIndexOf("\"port\":3306");
    profiles.replace(port, 11, "\"port\":\"3306\"");
    SQLHistoryEntry entry;
    entry.sql = "SELECT 'kept'";
    const QByteArray history = encodeHistoryList({entry, entry})->chopped(7);
    const QByteArray saved = R"([{"id":"not-an-id","name":"kept","sql":"SELECT 1"}])";

    struct Case {
        const char *name;
        const char *key;
        QByteArray stored;
        std::function<void(DatabaseModel &)> change;
        QString list;
        std::function<bool()> storedHoldsTheChange;
    };
    const auto addProfile = [](DatabaseModel &m) {
        ConnectionProfile added;
        added.name = "Added";
        m.save(added, std::nullopt);
    };
    const auto profileAdded = [] {
        const auto stored = test::storedProfiles();
        return stored && hasName(*stored, "Added");
    };
    const Case cases[] = {
        {"a profile whose port is text", DatabaseModel::storageKey, profiles, addProfile, "The connection profiles",
         profileAdded},
        {"a history cut short", DatabaseModel::historyKey, history, [](DatabaseModel &m) { m.clearQueryHistory(); },
         "The query history", [] { return !SettingsStore::value(DatabaseModel::historyKey).isValid(); }},
        {"a saved query with a malformed identifier", DatabaseModel::savedQueriesKey, saved,
         [](DatabaseModel &m) {
             m.setSql(QStringLiteral("SELECT 2"));
             m.saveCurrentQuery(QStringLiteral("Added"));
         },
         "The saved queries",
         [] {
             const auto stored = decodeSavedQueryList(
                 SettingsStore::readData(DatabaseModel::savedQueriesKey).value_or(QByteArray()));
             return stored && stored->size() == 1 && hasQuery(*stored, "Added");
         }},
        {"profiles stored as text", DatabaseModel::storageKey, {}, addProfile, "The connection profiles", profileAdded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        const QString key = QString::fromLatin1(c.key);
        QByteArray storedText = c.stored;
        if (storedText.isEmpty()) {
            storedText = *encodeProfileList({kept});
            ASSERT_TRUE(SettingsStore::setValue(key, QString::fromUtf8(storedText)));
        } else {
            ASSERT_TRUE(SettingsStore::writeData(key, storedText));
        }
        DatabaseModel model;
        EXPECT_FALSE(hasName(model.profiles(), "Kept"));
        EXPECT_TRUE(model.queryHistory().empty());
        EXPECT_TRUE(model.savedQueries().empty());

        c.change(model);
        test::settleSettings();
        const QStringList copies = keptCopies();
        ASSERT_EQ(copies.size(), 1);
        const QString copy = QFileInfo(SettingsStore::filePath()).absolutePath() + QLatin1Char('/') + copies[0];
        EXPECT_TRUE(copies[0].startsWith(key + QStringLiteral(".unreadable-")));
        EXPECT_EQ(test::fileBytes(copy), storedText);
        EXPECT_EQ(QFile::permissions(copy),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        EXPECT_EQ(model.status(), c.list + QStringLiteral(" could not be read; what was stored is kept in ") + copy);
        EXPECT_TRUE(c.storedHoldsTheChange());

        // Told once: the list reads now, and the next change makes no other copy.
        model.setStatus(QStringLiteral("unchanged"));
        c.change(model);
        test::settleSettings();
        EXPECT_EQ(keptCopies().size(), 1);
        EXPECT_EQ(model.status(), "unchanged");
    }
}

// The whole settings file cut short in the middle of a list: what the settings reader made of
// the broken line is kept before the list is replaced, and the lists before it still read.
TEST(SharedSettings, AFileCutShortKeepsWhatItHeld)
{
    test::ScratchSettings settings;
    ConnectionProfile kept;
    kept.name = "Kept";
    ASSERT_TRUE(SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({kept})));
    const SavedSQLQuery query{Uuid::random(), "Earlier", "SELECT 'earlier'"};
    ASSERT_TRUE(SettingsStore::writeData(DatabaseModel::savedQueriesKey, *encodeSavedQueryList({query})));
    const QString file = SettingsStore::filePath();
    const QByteArray whole = test::fileBytes(file);
    ASSERT_LT(whole.indexOf("Velmora.connectionProfiles"), whole.indexOf("Velmora.savedQueries")); // the last line
    ASSERT_TRUE(QFile::resize(file, whole.size() - 20));

    DatabaseModel model;
    EXPECT_TRUE(hasName(model.profiles(), "Kept"));
    EXPECT_TRUE(model.savedQueries().empty());
    const QByteArray brokenText = SettingsStore::value(DatabaseModel::savedQueriesKey).toString().toUtf8();
    ASSERT_TRUE(brokenText.contains("Earlier"));

    model.setSql(QStringLiteral("SELECT 2"));
    model.saveCurrentQuery(QStringLiteral("Added"));
    test::settleSettings();
    const QStringList copies = keptCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(test::fileBytes(QFileInfo(file).absolutePath() + QLatin1Char('/') + copies[0]), brokenText);
    DatabaseModel relaunched;
    EXPECT_TRUE(hasName(relaunched.profiles(), "Kept"));
    ASSERT_EQ(relaunched.savedQueries().size(), 1u);
    EXPECT_EQ(relaunched.savedQueries()[0].name, "Added");
}

// A list whose value lost the quotes around it reads, by the INI reader, as a list of pieces cut
// at its commas, with no text of its own: the copy holds the value as the file spells it.
TEST(SharedSettings, AListThatLostItsQuotesIsKeptAsTheFileHeldIt)
{
    test::ScratchSettings settings;
    std::vector<SavedSQLQuery> five;
    for (int i = 1; i <= 5; ++i)
        five.push_back(
            {Uuid::random(), "Query " + std::to_string(i), "SELECT " + std::to_string(i) + ", 'caf\xc3\xa9'"});
    ASSERT_TRUE(SettingsStore::writeData(DatabaseModel::savedQueriesKey, *encodeSavedQueryList(five)));
    const QString file = SettingsStore::filePath();
    QByteArray text = test::fileBytes(file);
    const QByteArray name = "Velmora.savedQueries.v1=";
    const qsizetype start = text.indexOf(name + "\"@ByteArray(");
    ASSERT_GE(start, 0);
    const qsizetype end = text.indexOf(")\"\n", start);
    ASSERT_GT(end, start);
    text.remove(end + 1, 1);
    text.remove(start + name.size(), 1);
    const QByteArray spelled = text.mid(start + name.size(), end - start - name.size());
    ASSERT_TRUE(spelled.startsWith("@ByteArray([{") && spelled.endsWith("}])")) << spelled.toStdString();
    {
        QFile rewritten(file);
        ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(rewritten.write(text), text.size());
    }

    DatabaseModel model;
    EXPECT_TRUE(model.savedQueries().empty());
    model.setSql(QStringLiteral("SELECT 2"));
    model.saveCurrentQuery(QStringLiteral("Added"));
    test::settleSettings();
    const QStringList copies = keptCopies();
    ASSERT_EQ(copies.size(), 1);
    const QString copy = QFileInfo(file).absolutePath() + QLatin1Char('/') + copies[0];
    EXPECT_EQ(test::fileBytes(copy).toStdString(), spelled.toStdString());
    EXPECT_EQ(model.status(),
              QStringLiteral("The saved queries could not be read; what was stored is kept in ") + copy);
}
