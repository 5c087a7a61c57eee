#include "plan/velmora_plan_archive.h"

#include "model/settings_store.h"
#include "plan_samples.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "support/write_result_printer.h"

#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace velmora;
using velmora::test::ScratchSettings;

namespace {

const QString archiveKey = QString::fromLatin1(VelmoraPlanArchive::key);

VelmoraPlanSnapshot numbered(int n)
{
    VelmoraPlanSnapshot s = test::snapshot("Table", test::mariadbColumns,
                                           {test::mariadbStep("t", "ALL", "NULL", "NULL", "1000", "Using where")});
    s.statement = "SELECT * FROM t WHERE n = " + std::to_string(n);
    // The same snapshot however often it is made, so that lists built twice compare equal.
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    s.id = *Uuid::parse(id);
    s.capturedAt = 787654321.5 + n;
    return s;
}

std::vector<VelmoraPlanSnapshot> someSnapshots()
{
    return {numbered(2), numbered(1)};
}

// A list whose stored form takes exactly `bytes` bytes: one snapshot whose statement is padded.
std::vector<VelmoraPlanSnapshot> listOfSize(qsizetype bytes)
{
    std::vector<VelmoraPlanSnapshot> list{numbered(1), numbered(0)};
    const qsizetype unpadded = encodePlanSnapshots(list)->size();
    list[1].statement += std::string(static_cast<std::size_t>(bytes - unpadded), 'x');
    return list;
}

} // namespace

TEST(PlanArchive, NothingStoredLoadsAsNoSnapshots)
{
    ScratchSettings scratch;
    EXPECT_TRUE(VelmoraPlanArchive::load().empty());
}

TEST(PlanArchive, SavedSnapshotsComeBackAsADataValueInStoredOrder)
{
    ScratchSettings scratch;
    const std::vector<VelmoraPlanSnapshot> list = someSnapshots();
    EXPECT_EQ(VelmoraPlanArchive::save(list), WriteResult::success());
    EXPECT_EQ(SettingsStore::readData(archiveKey), encodePlanSnapshots(list));
    EXPECT_EQ(VelmoraPlanArchive::load(), list);

    // An empty list replaces the stored one like any other.
    EXPECT_EQ(VelmoraPlanArchive::save({}), WriteResult::success());
    EXPECT_EQ(SettingsStore::readData(archiveKey), QByteArray("[]"));
    EXPECT_TRUE(VelmoraPlanArchive::load().empty());
}

// As a sheet saves: each new snapshot goes in front and the whole list is stored.
TEST(PlanArchive, KeepsTheNewestFortySnapshots)
{
    ScratchSettings scratch;
    std::vector<VelmoraPlanSnapshot> list;
    for (int n = 1; n <= 41; ++n) {
        list.insert(list.begin(), numbered(n));
        ASSERT_EQ(VelmoraPlanArchive::save(list), WriteResult::success());
    }
    ASSERT_EQ(list.size(), 41u);
    const std::vector<VelmoraPlanSnapshot> stored = VelmoraPlanArchive::load();
    EXPECT_EQ(stored, std::vector<VelmoraPlanSnapshot>(list.begin(), list.begin() + 40));
    EXPECT_EQ(stored.back().statement, "SELECT * FROM t WHERE n = 2");
}

// Only the stored forty are encoded: a number JSON cannot spell further down does not matter.
TEST(PlanArchive, SnapshotsBeyondTheFortiethAreNotEncoded)
{
    ScratchSettings scratch;
    std::vector<VelmoraPlanSnapshot> list;
    for (int n = 0; n < 40; ++n) list.push_back(numbered(n));
    list.push_back(numbered(40));
    list.back().elapsedSeconds = std::nan("");
    EXPECT_EQ(VelmoraPlanArchive::save(list), WriteResult::success());
    EXPECT_EQ(VelmoraPlanArchive::load().size(), 40u);
}

TEST(PlanArchive, TwoMillionBytesAreStoredAndOneMoreKeepsThePreviousList)
{
    ScratchSettings scratch;
    const std::vector<VelmoraPlanSnapshot> atLimit = listOfSize(2'000'000);
    ASSERT_EQ(encodePlanSnapshots(atLimit)->size(), 2'000'000);
    EXPECT_EQ(VelmoraPlanArchive::save(atLimit), WriteResult::success());
    EXPECT_EQ(SettingsStore::readData(archiveKey)->size(), 2'000'000);

    const std::vector<VelmoraPlanSnapshot> overLimit = listOfSize(2'000'001);
    ASSERT_EQ(encodePlanSnapshots(overLimit)->size(), 2'000'001);
    EXPECT_EQ(VelmoraPlanArchive::save(overLimit),
              WriteResult::failure(QStringLiteral("the saved plans would take more than 2,000,000 bytes")));
    EXPECT_EQ(VelmoraPlanArchive::load(), atLimit);
}

TEST(PlanArchive, AListJsonCannotSpellKeepsThePreviousList)
{
    ScratchSettings scratch;
    ASSERT_EQ(VelmoraPlanArchive::save(someSnapshots()), WriteResult::success());
    std::vector<VelmoraPlanSnapshot> unwritable = someSnapshots();
    unwritable.insert(unwritable.begin(), numbered(3));
    unwritable.front().capturedAt = std::numeric_limits<double>::infinity();
    EXPECT_EQ(VelmoraPlanArchive::save(unwritable),
              WriteResult::failure(QStringLiteral("a snapshot holds a number JSON cannot store")));
    EXPECT_EQ(VelmoraPlanArchive::load(), someSnapshots());
}

TEST(PlanArchive, AStoreThatCannotBeWrittenKeepsThePreviousList)
{
    ScratchSettings scratch;
    ASSERT_EQ(VelmoraPlanArchive::save(someSnapshots()), WriteResult::success());
    const QString blockedFile = scratch.blockWrites();
    const WriteResult written = VelmoraPlanArchive::save({numbered(9)});
    scratch.unblockWrites();
    // The store's own reason, unchanged.
    EXPECT_EQ(written, WriteResult::failure(blockedFile + QStringLiteral(" cannot be written")));
    EXPECT_EQ(VelmoraPlanArchive::load(), someSnapshots());
}

TEST(PlanArchive, AnUnreadableStoredValueLoadsAsNoSnapshots)
{
    const QByteArray good = *encodePlanSnapshots(someSnapshots());
    QByteArray lacksElapsed = good;
    const qsizetype last = lacksElapsed.lastIndexOf(",\"elapsedSeconds\":");
    ASSERT_GT(last, 0);
    lacksElapsed.remove(last, lacksElapsed.indexOf(',', last + 1) - last);

    struct Case {
        const char *name;
        QVariant stored; // a QByteArray is stored as a data value
    };
    const Case cases[] = {
        {"the list as text, not data", QString::fromUtf8(good)},
        {"not JSON", good.chopped(1)},
        {"one snapshot lacks elapsedSeconds", lacksElapsed},
        {"a JSON object", QByteArray("{}")},
        {"a number", 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchSettings scratch;
        ASSERT_TRUE(SettingsStore::setValue(archiveKey, c.stored));
        EXPECT_TRUE(VelmoraPlanArchive::load().empty());
        // The next save replaces the unreadable value.
        ASSERT_EQ(VelmoraPlanArchive::save(someSnapshots()), WriteResult::success());
        EXPECT_EQ(VelmoraPlanArchive::load(), someSnapshots());
    }
}

// Two sheets open at once, each started on the same stored list: every save and delete of
// either is applied to the list as stored when it is written, so none is lost to the other.
TEST(PlanArchive, ChangesOfTwoSheetsAreAppliedToWhatIsStored)
{
    ScratchSettings scratch;
    ASSERT_EQ(VelmoraPlanArchive::save({numbered(1)}), WriteResult::success());
    const std::vector<VelmoraPlanSnapshot> opened = VelmoraPlanArchive::load();
    QObject sheet;
    std::vector<WriteResult> results;
    const auto note = [&](const WriteResult &written, const QString &kept) {
        results.push_back(written);
        EXPECT_TRUE(kept.isEmpty());
    };
    const auto add = [](int n) {
        return [n](std::vector<VelmoraPlanSnapshot> &list) { list.insert(list.begin(), numbered(n)); };
    };
    // What each sheet shows after its own change; neither saw the other's.
    VelmoraPlanArchive::change(add(2), {numbered(2), numbered(1)}, &sheet, note);
    VelmoraPlanArchive::change(add(3), {numbered(3), numbered(1)}, &sheet, note);
    VelmoraPlanArchive::change(
        [](std::vector<VelmoraPlanSnapshot> &list) { std::erase(list, numbered(1)); }, {numbered(3)}, &sheet, note);
    test::settleSettings();
    EXPECT_EQ(results, std::vector<WriteResult>(3, WriteResult::success()));
    EXPECT_EQ(VelmoraPlanArchive::load(), (std::vector<VelmoraPlanSnapshot>{numbered(3), numbered(2)}));
    EXPECT_EQ(opened, std::vector<VelmoraPlanSnapshot>{numbered(1)});
}

// An archive that does not decode is kept in a file beside the settings file before a change
// replaces it, and the change says where.
TEST(PlanArchive, AnUnreadableArchiveIsKeptBeforeAChangeReplacesIt)
{
    ScratchSettings scratch;
    const QByteArray unreadable = encodePlanSnapshots(someSnapshots())->chopped(1);
    ASSERT_TRUE(SettingsStore::writeData(archiveKey, unreadable));
    QObject sheet;
    QString keptCopy;
    VelmoraPlanArchive::change([](std::vector<VelmoraPlanSnapshot> &list) { list.insert(list.begin(), numbered(9)); },
                               {numbered(9)}, &sheet, [&](const WriteResult &written, const QString &kept) {
                                   EXPECT_TRUE(written);
                                   keptCopy = kept;
                               });
    test::settleSettings();
    ASSERT_FALSE(keptCopy.isEmpty());
    QFile copy(keptCopy);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), unreadable);
    EXPECT_EQ(VelmoraPlanArchive::load(), std::vector<VelmoraPlanSnapshot>{numbered(9)});
}
