/*
 * Checks the codec that turns a list of plan snapshots into JSON bytes and back, and the one-line
 * label a snapshot shows. The writer must give exactly the bytes of element(), and encoding yields
 * no value when any number is NaN or infinite. The reader must take back whatever the writer makes
 * and accept other spacing, key orders, unknown keys and number spellings. It must refuse the
 * whole list when any one snapshot is malformed. The label tests pin the default locale through
 * DefaultLocale and build capturedAt with referenceSecondsOf.
 */
#include "plan/velmora_plan_snapshot.h"

#include "model/locale_dates.h"
#include "support/qstring_printer.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// The writer's own key order (sorted), so that the expected bytes can be compared whole.
QByteArray element(const QByteArray &replace = {}, const QByteArray &with = {})
{
    // Nine keys, one per field of expectedSnapshot(); the second row has fewer cells than there
    // are columns, so rows need not match the header width.
    QByteArray object = R"j({"capturedAt":787654321.123456,"columnNames":["id","table","Extra"],)j"
                        R"j("connectionName":"Local MySQL","database":"shop","elapsedSeconds":0.25,"format":"Table",)j"
                        R"j("id":"0F3A5B6C-1D2E-4F30-8A4B-5C6D7E8F9A0B","resultRows":[["1","t","Using where"],["2"]],)j"
                        R"j("statement":"SELECT * FROM t"})j";
    if (!replace.isEmpty()) {
        // A replace text that is not in the element would leave the case testing the unchanged
        // object; this check makes such a typo fail.
        EXPECT_TRUE(object.contains(replace)) << replace.toStdString();
        // QByteArray::replace changes every occurrence; each text the cases pass occurs once in
        // the element.
        object.replace(replace, with);
    }
    return object;
}

// The braces follow the same field order as the element's keys: id, capturedAt, connection,
// database, statement, format, column names, rows, elapsed seconds.
VelmoraPlanSnapshot expectedSnapshot()
{
    // Read in lower case, written in upper case.
    return {*Uuid::parse("0f3a5b6c-1d2e-4f30-8a4b-5c6d7e8f9a0b"),
            787654321.123456,
            "Local MySQL",
            "shop",
            "SELECT * FROM t",
            "Table",
            {"id", "table", "Extra"},
            {{"1", "t", "Using where"}, {"2"}},
            0.25};
}

VelmoraPlanSnapshot with(double capturedAt, double elapsedSeconds)
{
    VelmoraPlanSnapshot s = expectedSnapshot();
    s.id = Uuid::random();
    s.capturedAt = capturedAt;
    s.elapsedSeconds = elapsedSeconds;
    return s;
}

double referenceSecondsOf(const QDateTime &time)
{
    // Unix milliseconds become seconds, shifted by unixSecondsAtReferenceDate so that zero is the
    // reference instant; a 250 ms part survives as .25.
    return double(time.toMSecsSinceEpoch()) / 1000.0 - unixSecondsAtReferenceDate;
}

// Sets the default locale for one test and puts the previous one back.
class DefaultLocale {
public:
    // previous_ is initialised before this body runs, so it holds the default locale as it was
    // before the change.
    explicit DefaultLocale(const char *name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~DefaultLocale() { QLocale::setDefault(previous_); }
    // Not copyable, because a copy would restore the old locale a second time from its own
    // destructor.
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;

private:
    QLocale previous_;
};

} // namespace

TEST(PlanSnapshotCodec, WritesCompactJsonWithTheNineKeysAndAnUpperCaseId)
{
    // Compared as whole bytes: no spaces, sorted keys and the id in upper case.
    EXPECT_EQ(encodePlanSnapshots({expectedSnapshot()}), "[" + element() + "]");
    EXPECT_EQ(decodePlanSnapshots("[" + element() + "]"), std::vector<VelmoraPlanSnapshot>{expectedSnapshot()});
}

TEST(PlanSnapshotCodec, RoundTripsEveryField)
{
    VelmoraPlanSnapshot awkward = expectedSnapshot();
    awkward.connectionName = "Caf\xc3\xa9 \xe6\x9d\xb1\xe4\xba\xac";
    awkward.database = "d`b \"x\"";
    awkward.statement = "SELECT '\\n', '\xf0\x9f\x98\x80'\nFROM t\tWHERE a = 1";
    // The length argument keeps the NUL inside the name; the pointer-only constructor would stop
    // at it.
    awkward.columnNames = {"", "EXTRA", std::string("a\0b", 3)};
    awkward.resultRows = {{}, {"NULL", "", "{\"query_block\": {\"select_id\": 1}}"}, {"\xc3\xa4"}};

    VelmoraPlanSnapshot empty = expectedSnapshot();
    empty.connectionName.clear();
    empty.database.clear();
    empty.columnNames.clear();
    empty.resultRows.clear();

    struct Case {
        const char *name;
        std::vector<VelmoraPlanSnapshot> snapshots;
    };
    // The cases cover an empty list and a default-constructed snapshot. They include texts with
    // quotes, backticks, line breaks, tabs and non-ASCII bytes, and empty strings and lists. They
    // also include doubles whose shortest decimal spelling must still read back exactly, a
    // negative capturedAt and the largest finite double.
    const Case cases[] = {
        {"no snapshots", {}},
        {"fresh snapshot", {VelmoraPlanSnapshot()}},
        {"as stored", {expectedSnapshot()}},
        {"awkward texts", {awkward}},
        {"empty texts and lists", {empty}},
        {"shortest digits", {with(0.1, 1e-9), with(712345678.9012345, 1234.5678)}},
        {"before 2001", {with(-978307200.25, 0)}},
        {"largest doubles", {with(std::numeric_limits<double>::max(), std::numeric_limits<double>::max())}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = encodePlanSnapshots(c.snapshots);
        // ASSERT ends the test at the first case that fails to encode, since the decode below
        // dereferences the optional.
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(decodePlanSnapshots(*bytes), c.snapshots);
    }
}

TEST(PlanSnapshotCodec, ANumberJsonCannotSpellFailsTheWholeEncoding)
{
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    // The first snapshot is fine, yet the NaN in the second still leaves the whole encoding
    // without a value.
    EXPECT_FALSE(encodePlanSnapshots({with(1, 0), with(nan, 0)}).has_value());
    EXPECT_FALSE(encodePlanSnapshots({with(-infinity, 0)}).has_value());
    EXPECT_FALSE(encodePlanSnapshots({with(1, nan)}).has_value());
    EXPECT_FALSE(encodePlanSnapshots({with(1, infinity)}).has_value());
}

TEST(PlanSnapshotCodec, ReadsWhatAnyWriterMayProduce)
{
    struct Case {
        const char *name;
        QByteArray json;
        double capturedAt;
        double elapsedSeconds;
    };
    // In "integer numbers", 0.25 becomes 3 and capturedAt loses its fraction, so both fields are
    // read from integer spellings. The exponent spelling must give the same double as the plain
    // decimal. The last case puts an unknown key first and blanks around the separators, which the
    // reader must ignore.
    const Case cases[] = {
        {"as written", "[" + element() + "]", 787654321.123456, 0.25},
        {"integer numbers", "[" + element("0.25", "3").replace("787654321.123456", "787654321") + "]", 787654321, 3},
        {"exponents", "[" + element("787654321.123456", "7.87654321123456e8") + "]", 787654321.123456, 0.25},
        {"blanks and another key order",
         "[ " + element("{\"capturedAt\":787654321.123456,", "{ \"extra\" : [1], \"capturedAt\" : 787654321.123456 , ")
             + " ]",
         787654321.123456, 0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodePlanSnapshots(c.json);
        ASSERT_TRUE(decoded.has_value());
        VelmoraPlanSnapshot expected = expectedSnapshot();
        expected.capturedAt = c.capturedAt;
        expected.elapsedSeconds = c.elapsedSeconds;
        EXPECT_EQ(*decoded, std::vector<VelmoraPlanSnapshot>{expected});
    }
}

TEST(PlanSnapshotCodec, OneBadSnapshotLosesTheWholeList)
{
    struct Case {
        const char *name;
        QByteArray json;
    };
    // The missing-key cases rename the key, or drop it with its comma, so the bytes stay valid
    // JSON and only the key is absent. "Format" shows that keys are matched case-sensitively, and
    // 1e400 is beyond the double range.
    const Case cases[] = {
        {"empty bytes", ""},
        {"not JSON", "[" + element().chopped(1) + "]"},
        {"an object, not an array", element()},
        {"an array of arrays", "[[]]"},
        {"missing id", "[" + element("\"id\":", "\"uuid\":") + "]"},
        {"missing capturedAt", "[" + element("\"capturedAt\":", "\"captured\":") + "]"},
        {"missing connectionName", "[" + element("\"connectionName\":", "\"connection\":") + "]"},
        {"missing database", "[" + element("\"database\":", "\"schema\":") + "]"},
        {"missing statement", "[" + element("\"statement\":", "\"sql\":") + "]"},
        {"missing format", "[" + element("\"format\":", "\"Format\":") + "]"},
        {"missing columnNames", "[" + element("\"columnNames\":", "\"columns\":") + "]"},
        {"missing resultRows", "[" + element("\"resultRows\":", "\"rows\":") + "]"},
        {"missing elapsedSeconds", "[" + element(",\"elapsedSeconds\":0.25", "") + "]"},
        {"id not a UUID", "[" + element("0F3A5B6C-1D2E-4F30-8A4B-5C6D7E8F9A0B", "0F3A5B6C") + "]"},
        {"id as a number", "[" + element("\"0F3A5B6C-1D2E-4F30-8A4B-5C6D7E8F9A0B\"", "7") + "]"},
        {"capturedAt as text", "[" + element("787654321.123456", "\"2025-12-13T18:42:00Z\"") + "]"},
        {"capturedAt null", "[" + element("787654321.123456", "null") + "]"},
        {"capturedAt out of range", "[" + element("787654321.123456", "1e400") + "]"},
        {"connectionName as a number", "[" + element("\"Local MySQL\"", "1") + "]"},
        {"database null", "[" + element("\"shop\"", "null") + "]"},
        {"statement as an array", "[" + element("\"SELECT * FROM t\"", "[\"SELECT * FROM t\"]") + "]"},
        {"format as a Boolean", "[" + element("\"Table\"", "true") + "]"},
        {"columnNames as text", "[" + element("[\"id\",\"table\",\"Extra\"]", "\"id,table,Extra\"") + "]"},
        {"a column name as a number", "[" + element("[\"id\",\"table\",\"Extra\"]", "[\"id\",2,\"Extra\"]") + "]"},
        {"a column name null", "[" + element("[\"id\",\"table\",\"Extra\"]", "[\"id\",null,\"Extra\"]") + "]"},
        {"resultRows as one row", "[" + element("[[\"1\",\"t\",\"Using where\"],[\"2\"]]", "[\"1\",\"t\"]") + "]"},
        {"a row as text", "[" + element("[\"2\"]]", "\"2\"]") + "]"},
        {"a cell as a number", "[" + element("[\"2\"]", "[2]") + "]"},
        {"a cell null", "[" + element("[\"2\"]", "[null]") + "]"},
        {"elapsedSeconds as text", "[" + element("0.25", "\"0.25\"") + "]"},
        {"good then bad", "[" + element() + "," + element(",\"elapsedSeconds\":0.25", "") + "]"},
        {"a snapshot that is not an object", "[" + element() + ",\"snapshot\"]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional, not the snapshots read before the bad one.
        EXPECT_FALSE(decodePlanSnapshots(c.json).has_value());
    }
}

// Built from local time, so the text is the same in any time zone.
TEST(PlanSnapshotLabel, ShowsTheAbbreviatedDateAndShortTimeThenFormatThenDatabase)
{
    // Lives until the end of the test and then restores the locale for the tests after it.
    const DefaultLocale american("en_US");
    struct Case {
        const char *name;
        const char *format;
        const char *database;
        const char *label;
    };
    const Case cases[] = {
        {"JSON plan", "JSON", "shop", "Dec 13, 2025 at 6:42 PM \xc2\xb7 JSON \xc2\xb7 shop"},
        {"tabular plan", "Table", "caf\xc3\xa9", "Dec 13, 2025 at 6:42 PM \xc2\xb7 Table \xc2\xb7 caf\xc3\xa9"},
        {"no database", "Table", "", "Dec 13, 2025 at 6:42 PM \xc2\xb7 Table \xc2\xb7 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraPlanSnapshot s = expectedSnapshot();
        // A QDateTime built without a zone is local time; the label shows 18:42 as 6:42 PM and
        // drops the seconds and milliseconds.
        s.capturedAt = referenceSecondsOf(QDateTime(QDate(2025, 12, 13), QTime(18, 42, 31, 250)));
        s.format = c.format;
        s.database = c.database;
        EXPECT_EQ(s.label(), QString::fromUtf8(c.label));
    }
}

// A stored instant is shown in the user's time zone, whatever that is here.
TEST(PlanSnapshotLabel, ShowsAStoredInstantInLocalTime)
{
    const DefaultLocale american("en_US");
    VelmoraPlanSnapshot s = expectedSnapshot();
    s.capturedAt = 0;
    s.format = "JSON";
    // capturedAt 0 is the reference instant, taken here through local time. The expected text uses
    // the en_US patterns the label is expected to use: "MMM d, yyyy", then " at ", then "h:mm AP".
    const QDateTime start2001 = QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).toLocalTime();
    const QString expected = QLocale().toString(start2001.date(), QStringLiteral("MMM d, yyyy"))
                             + QStringLiteral(" at ") + QLocale().toString(start2001.time(), QStringLiteral("h:mm AP"))
                             + QStringLiteral(" \u00b7 JSON \u00b7 shop");
    EXPECT_EQ(s.label(), expected);
}

TEST(PlanSnapshotLabel, FollowsTheUsersLocale)
{
    // en_GB puts the day first and uses a 24-hour clock, with the same separators between the
    // parts.
    const DefaultLocale british("en_GB");
    VelmoraPlanSnapshot s = expectedSnapshot();
    s.capturedAt = referenceSecondsOf(QDateTime(QDate(2025, 12, 13), QTime(18, 42)));
    EXPECT_EQ(s.label(), QStringLiteral("13 Dec 2025 at 18:42 \u00b7 Table \u00b7 shop"));
}

TEST(PlanSnapshotLabel, ADateBeyondAnyCalendarLeavesTheRestOfTheLabel)
{
    VelmoraPlanSnapshot s = expectedSnapshot();
    // 1e300 seconds is past any date QDateTime holds, so the date and time part comes out empty
    // while the leading separator remains.
    s.capturedAt = 1e300;
    EXPECT_EQ(s.label(), QStringLiteral(" \u00b7 Table \u00b7 shop"));
}

TEST(PlanSnapshot, FormatTextNamesThePlanForm)
{
    // The two format texts stored in snapshots, chosen by whether the plan is JSON.
    EXPECT_EQ(planFormatText(true), "JSON");
    EXPECT_EQ(planFormatText(false), "Table");
}
