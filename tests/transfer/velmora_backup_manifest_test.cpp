// The manifest beside a dump: the exact file the export writes, and a reader that is free about
// layout but strict about what it needs, with a text for every way a file can be wrong.
#include "transfer/backup/velmora_backup_manifest.h"

#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "transfer/velmora_transfer_error.h"

#include <QDir>

#include <gtest/gtest.h>

#include <string>
#include <system_error>

using namespace velmora;

namespace {

// Tests VelmoraBackupManifest, the `<dump>.manifest.json` file listing a database's tables with
// optional row counts, views, triggers and routines. write produces exact, key-sorted, indented
// JSON and replaces an old file without leaving a temporary one. read accepts any layout, ignores
// unknown members and keeps 64-bit counts exact, but throws a distinct message for each missing or
// mistyped field, each bad version and each JSON syntax error. The fixture uses ScratchFiles
// helpers, and readFailure turns any exception into its text so that cases compare strings.
// routineKeyword is tested on its own as the filter between a stored routine kind and SQL.
class BackupManifestTest : public ::testing::Test, protected test::ScratchFiles {
protected:
    // write, read and sidecarURL all take the dump path and derive the manifest name from it.
    QString dump() const { return path(QStringLiteral("shop.sql")); }

    // The text of the error that reading the manifest `bytes` throws, or "<read>" when it reads.
    std::string readFailure(const QByteArray &bytes)
    {
        // Each call overwrites the manifest, so the cases are independent of their order.
        put(QStringLiteral("shop.sql.manifest.json"), bytes);
        try {
            VelmoraBackupManifest::read(dump());
        } catch (const std::exception &error) {
            return error.what();
        }
        return "<read>";
    }
};

// The arguments are, in order, the database, the tables, the views, the triggers and the routines,
// as the expected text shows. The tables cover a counted, a zero and an absent row count, and
// triggers is left empty.
VelmoraBackupManifest shop()
{
    return VelmoraBackupManifest("shop/eu",
                                 {{"orders", 1200}, {"empty", 0}, {"audit", std::nullopt}},
                                 {"open_orders"}, {}, {{"refresh", "PROCEDURE"}, {"total", "FUNCTION"}});
}

} // namespace

TEST_F(BackupManifestTest, WritesSortedPrettyJson)
{
    // A zero count is written, an absent one leaves "rows" out, an empty list stays an array.
    const QByteArray expected = "{\n"
                                "  \"database\" : \"shop\\/eu\",\n"
                                "  \"routines\" : [\n"
                                "    {\n"
                                "      \"kind\" : \"PROCEDURE\",\n"
                                "      \"name\" : \"refresh\"\n"
                                "    },\n"
                                "    {\n"
                                "      \"kind\" : \"FUNCTION\",\n"
                                "      \"name\" : \"total\"\n"
                                "    }\n"
                                "  ],\n"
                                "  \"tables\" : [\n"
                                "    {\n"
                                "      \"name\" : \"orders\",\n"
                                "      \"rows\" : 1200\n"
                                "    },\n"
                                "    {\n"
                                "      \"name\" : \"empty\",\n"
                                "      \"rows\" : 0\n"
                                "    },\n"
                                "    {\n"
                                "      \"name\" : \"audit\"\n"
                                "    }\n"
                                "  ],\n"
                                "  \"triggers\" : [\n"
                                "\n"
                                "  ],\n"
                                "  \"version\" : 1,\n"
                                "  \"views\" : [\n"
                                "    \"open_orders\"\n"
                                "  ]\n"
                                "}";
    // Keys are sorted within every object, while the tables and routines keep their given order
    // (orders, empty, audit). The "/" in the name is escaped as "\/", and an empty array is
    // written with a blank line between its brackets.
    ASSERT_NO_THROW(shop().write(dump()));
    EXPECT_EQ(contents(QStringLiteral("shop.sql.manifest.json")), expected);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("shop.sql.manifest.json")}); // no temporary file left
}

TEST_F(BackupManifestTest, WritingAgainReplacesTheOldManifest)
{
    put(QStringLiteral("shop.sql.manifest.json"), "old");
    // A manifest whose lists are all empty is still written and read back.
    const VelmoraBackupManifest empty("shop", {}, {}, {}, {});
    ASSERT_NO_THROW(empty.write(dump()));
    EXPECT_EQ(VelmoraBackupManifest::read(dump()).database, "shop");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("shop.sql.manifest.json")});
}

TEST_F(BackupManifestTest, ReadsBackWhatItWrites)
{
    // Names that need escaping, and ones beyond ASCII, come back as they were.
    const VelmoraBackupManifest written("a \"b\" \\ c\td/e", {{"caf\xc3\xa9", -1}, {"\xf0\x9f\x98\x80", std::nullopt}},
                                        {"v\n1"}, {"t"}, {{"p", "procedure"}});
    // Quotes, a backslash, a tab, a newline, a 4-byte UTF-8 character and a negative count all
    // survive the round trip. The lower-case "procedure" kind comes back as written, so read does
    // not normalise kinds.
    ASSERT_NO_THROW(written.write(dump()));
    const VelmoraBackupManifest read = VelmoraBackupManifest::read(dump());
    EXPECT_EQ(read.version, 1);
    EXPECT_EQ(read.database, written.database);
    ASSERT_EQ(read.tables.size(), 2u);
    EXPECT_EQ(read.tables[0].name, "caf\xc3\xa9");
    EXPECT_EQ(read.tables[0].rows, -1);
    EXPECT_EQ(read.tables[1].name, "\xf0\x9f\x98\x80");
    EXPECT_EQ(read.tables[1].rows, std::nullopt);
    EXPECT_EQ(read.views, written.views);
    EXPECT_EQ(read.triggers, written.triggers);
    ASSERT_EQ(read.routines.size(), 1u);
    EXPECT_EQ(read.routines[0].name, "p");
    EXPECT_EQ(read.routines[0].kind, "procedure");
}

TEST_F(BackupManifestTest, ReadsAnyLayoutAndIgnoresUnknownMembers)
{
    // Compact, another member order, null and 2.0 as counts, and extra members at every level.
    put(QStringLiteral("shop.sql.manifest.json"),
        R"({"views":[],"version":1,"extra":{"x":[1]},"triggers":["t1"],)"
        R"("tables":[{"rows":null,"name":"a","note":true},{"name":"b","rows":2.0},{"name":"c","rows":9007199254740993}],)"
        R"("routines":[{"name":"r","kind":"FUNCTION","x":null}],"database":"shop"})");
    const VelmoraBackupManifest read = VelmoraBackupManifest::read(dump());
    EXPECT_EQ(read.database, "shop");
    ASSERT_EQ(read.tables.size(), 3u);
    // A JSON null count reads as no count, the same as leaving "rows" out.
    EXPECT_EQ(read.tables[0].rows, std::nullopt);
    // A count of 2.0 is accepted as the integer 2, whereas 1.5 is refused in the next test.
    EXPECT_EQ(read.tables[1].rows, 2);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so passing requires the count to
    // be parsed as an integer.
    EXPECT_EQ(read.tables[2].rows, 9007199254740993); // not rounded through a double
    EXPECT_EQ(read.triggers, std::vector<std::string>{"t1"});
    ASSERT_EQ(read.routines.size(), 1u);
    EXPECT_EQ(read.routines[0].kind, "FUNCTION");
}

TEST_F(BackupManifestTest, RefusesWhatIsNotAVersionOneManifest)
{
    // Wraps a member list in braces, so each case spells out only the members it changes.
    const auto manifest = [](const std::string &members) {
        return QByteArray::fromStdString("{" + members + "}");
    };
    const std::string tail = R"("triggers":[],"views":[],"routines":[],"tables":[])";
    // Trace for "cut short": valid wrapped in braces is 82 bytes, so chopping the closing brace
    // leaves 81 and the parser reports the end of input at offset 81.
    const std::string valid = R"("database":"shop","version":1,)" + tail;
    const struct {
        const char *name;
        QByteArray bytes;
        std::string expected;
    } cases[] = {
        {"version 2", manifest(R"("database":"shop","version":2,)" + tail), "Unsupported backup manifest version 2"},
        {"negative version", manifest(R"("database":"shop","version":-3,)" + tail),
         "Unsupported backup manifest version -3"},
        {"no views", manifest(R"("database":"shop","version":1,"triggers":[],"routines":[],"tables":[])"),
         "The backup manifest is not valid: \"views\" is missing or is not an array of strings"},
        {"no version", manifest(R"("database":"shop",)" + tail),
         "The backup manifest is not valid: \"version\" is missing or is not an integer"},
        {"version as text", manifest(R"("database":"shop","version":"1",)" + tail),
         "The backup manifest is not valid: \"version\" is missing or is not an integer"},
        {"database null", manifest(R"("database":null,"version":1,)" + tail),
         "The backup manifest is not valid: \"database\" is missing or is not a string"},
        {"view not a string", manifest(R"("database":"s","version":1,"triggers":[],"views":[1],"routines":[],"tables":[])"),
         "The backup manifest is not valid: \"views\" is missing or is not an array of strings"},
        {"table without name",
         manifest(R"("database":"s","version":1,"triggers":[],"views":[],"routines":[],"tables":[{"name":"a"},{"rows":1}])"),
         "The backup manifest is not valid: table 2 of \"tables\": \"name\" is missing or is not a string"},
        {"fractional row count",
         manifest(R"("database":"s","version":1,"triggers":[],"views":[],"routines":[],"tables":[{"name":"a","rows":1.5}])"),
         "The backup manifest is not valid: table 1 of \"tables\": \"rows\" is missing or is not an integer"},
        {"routine without kind",
         manifest(R"("database":"s","version":1,"triggers":[],"views":[],"routines":[{"name":"r"}],"tables":[])"),
         "The backup manifest is not valid: routine 1 of \"routines\": \"kind\" is missing or is not a string"},
        {"table not an object",
         manifest(R"("database":"s","version":1,"triggers":[],"views":[],"routines":[],"tables":["a"])"),
         "The backup manifest is not valid: table 1 of \"tables\": it is not an object"},
        {"an array", "[" + manifest(valid) + "]", "The backup manifest is not a JSON object"},
        {"empty file", "", "The backup manifest is not valid JSON: illegal value at offset 0"},
        {"cut short", manifest(valid).chopped(1), "The backup manifest is not valid JSON: unterminated object at offset 81"},
    };
    // The second bad table is reported as "table 2", so element numbers in messages start at 1. A
    // version of -3 gets the unsupported-version text, not the not-an-integer one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readFailure(c.bytes), c.expected);
    }
}

TEST_F(BackupManifestTest, SaysWhenThereIsNoManifest)
{
    // The suffix is appended to the path as given, without checking that the file exists.
    EXPECT_EQ(VelmoraBackupManifest::sidecarURL(QStringLiteral("/b/shop.sql")), QStringLiteral("/b/shop.sql.manifest.json"));
    try {
        VelmoraBackupManifest::read(dump());
        FAIL() << "read a manifest that is not there";
    } catch (const VelmoraTransferError &error) {
        // A manifest that does not exist is a VelmoraTransferError with a fixed message.
        EXPECT_STREQ(error.what(), "No .manifest.json sidecar found. Export a backup with Phase 12 first.");
    }
    // Something there that cannot be read is a reading error, not a missing manifest.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shop.sql.manifest.json")));
    try {
        VelmoraBackupManifest::read(dump());
        FAIL() << "read a folder as a manifest";
    } catch (const std::system_error &error) {
        EXPECT_STREQ(error.what(), "Cannot read \"shop.sql.manifest.json\": Is a directory");
    }
}

// Only "PROCEDURE" and "FUNCTION" in any ASCII letter case map to the upper-case keyword.
// Everything else yields nullopt: extra text, surrounding space, a prefix, an empty string, an
// embedded NUL, or a non-ASCII letter that some case mappings equate with I.
TEST(BackupManifestRoutineKeyword, OnlyProcedureAndFunctionReachSql)
{
    const struct {
        const char *name;
        std::string kind;
        std::optional<std::string> keyword;
    } cases[] = {
        {"procedure", "PROCEDURE", "PROCEDURE"},
        {"function", "FUNCTION", "FUNCTION"},
        {"lower case", "procedure", "PROCEDURE"},
        {"mixed case", "FuNcTiOn", "FUNCTION"},
        {"other object kind", "TABLE", std::nullopt},
        {"statement smuggled in", "PROCEDURE p; DROP DATABASE shop; --", std::nullopt},
        {"surrounding space", " PROCEDURE", std::nullopt},
        {"prefix only", "PROC", std::nullopt},
        {"empty", "", std::nullopt},
        {"NUL inside", std::string("FUNC\0ION", 8), std::nullopt},
        {"capital I with a dot", "FUNCT\xc4\xb0ON", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VelmoraBackupManifest::routineKeyword(c.kind), c.keyword);
    }
}
