/*
 * Checks how the preference readers turn a stored setting into a typed value, returning the given
 * default whenever the stored form is not one the type accepts. Most rows write raw INI text
 * through storeRaw, so QSettings' own parsing of quotes, commas and @ByteArray runs first. Other
 * rows set typed values, which stay in QSettings' cache with their native type. Each row starts
 * from a fresh test::ScratchSettings.
 */
#include "model/preferences.h"
#include "model/settings_store.h"
#include "support/scratch_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace velmora;

namespace {

// Must match the key text that storeRaw writes, or every read falls back.
const QString key = QStringLiteral("preferences.value");

// Leaves the store holding `raw` under `key`, as text in the INI file, or nothing.
void storeRaw(const std::optional<QByteArray> &raw)
{
    const QString path = SettingsStore::filePath();
    // A failed ASSERT here returns only from this helper; gtest still marks the test failed.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\n");
    // The bytes go in verbatim, so QSettings reads a quoted value as one string, an unquoted comma
    // as a list and @ByteArray(...) as a byte array. The file is closed when `file` is destroyed
    // at return, before the test reads it.
    if (raw) file.write("preferences.value=" + *raw + "\n");
}

// `raw` is the INI text after the equals sign, or nullopt for no key at all.
template <typename T>
struct Case {
    const char *name;
    std::optional<QByteArray> raw;
    T expected;
};

} // namespace

TEST(Preferences, BooleansReadTrueAndFalseOnly)
{
    // With true as the fallback, only the rows giving false show that a value was accepted:
    // lower-case false, also quoted, since QSettings strips the quotes. FALSE, 0, empty, a list
    // and a byte array are all rejected.
    const Case<bool> cases[] = {
        {"absent", std::nullopt, true},
        {"true", "true", true},
        {"false", "false", false},
        {"quoted false", "\"false\"", false},
        {"other text", "abc", true},
        {"a number", "0", true},
        {"upper case", "FALSE", true},
        {"empty", "", true},
        {"a list", "false, false", true},
        {"a byte array", "@ByteArray(false)", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        storeRaw(c.raw);
        EXPECT_EQ(boolPreference(key, true), c.expected);
    }
}

TEST(Preferences, IntegersReadWholeDecimalNumbersOnly)
{
    // Only decimal integers within qint64 are taken: 9223372036854775807 reads as itself, while
    // one more is rejected rather than wrapped.
    const Case<qint64> cases[] = {
        {"absent", std::nullopt, -1},
        {"whole", "42", 42},
        {"negative", "-7", -7},
        {"largest", "9223372036854775807", std::numeric_limits<qint64>::max()},
        {"beyond 64 bits", "9223372036854775808", -1},
        {"fraction", "4.5", -1},
        {"exponent", "1e3", -1},
        {"hexadecimal", "0x10", -1},
        {"text", "abc", -1},
        {"Boolean", "true", -1},
        {"empty", "", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        storeRaw(c.raw);
        EXPECT_EQ(intPreference(key, -1), c.expected);
    }
}

TEST(Preferences, DoublesReadFiniteDecimalNumbers)
{
    // The comma row is quoted so QSettings hands over the single string 4,5 rather than a list,
    // and the comma separator is still refused. The expected doubles are exact in binary, so exact
    // comparison holds.
    const Case<double> cases[] = {
        {"absent", std::nullopt, -1},
        {"whole", "13", 13},
        {"fraction", "4.5", 4.5},
        {"exponent", "1e2", 100},
        {"negative", "-0.25", -0.25},
        {"not a number", "nan", -1},
        {"infinite", "inf", -1},
        {"decimal comma", "\"4,5\"", -1},
        {"text", "abc", -1},
        {"Boolean", "true", -1},
        {"empty", "", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        storeRaw(c.raw);
        EXPECT_EQ(doublePreference(key, -1), c.expected);
    }
}

TEST(Preferences, StringsReadAnyText)
{
    // An empty value reads as the empty string, not the fallback; only a list or a byte array
    // falls back.
    const Case<QString> cases[] = {
        {"absent", std::nullopt, "fallback"},
        {"plain", "dark", "dark"},
        {"letter case kept", "Dark", "Dark"},
        {"number text", "42", "42"},
        {"quoted with comma", "\"a, b\"", "a, b"},
        {"empty", "", ""},
        {"a list", "a, b", "fallback"},
        {"a byte array", "@ByteArray(dark)", "fallback"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        storeRaw(c.raw);
        EXPECT_EQ(stringPreference(key, QStringLiteral("fallback")), c.expected);
    }
}

// A value this process just wrote comes back from QSettings' cache with its native type; it
// must read exactly as it will once it has made the round trip through the file.
TEST(Preferences, ValuesWrittenInThisProcessReadAsFromTheDisk)
{
    test::ScratchSettings scratch;
    // A cached Boolean reads as its text would from disk: false for the Boolean reader, no
    // integer, and the string false.
    ASSERT_TRUE(SettingsStore::setValue(key, false));
    EXPECT_FALSE(boolPreference(key, true));
    EXPECT_EQ(intPreference(key, -1), -1);
    EXPECT_EQ(stringPreference(key, QString()), QStringLiteral("false"));

    ASSERT_TRUE(SettingsStore::setValue(key, 4.5));
    EXPECT_EQ(doublePreference(key, -1), 4.5);
    EXPECT_EQ(intPreference(key, -1), -1);

    // A whole double is accepted as the integer 13, while 4.5 above is not.
    ASSERT_TRUE(SettingsStore::setValue(key, 13.0));
    EXPECT_EQ(intPreference(key, -1), 13);
    EXPECT_EQ(doublePreference(key, -1), 13.0);

    ASSERT_TRUE(SettingsStore::setValue(key, qint64(42)));
    EXPECT_EQ(intPreference(key, -1), 42);
    EXPECT_EQ(doublePreference(key, -1), 42.0);
    EXPECT_TRUE(boolPreference(key, true));
    EXPECT_EQ(stringPreference(key, QString()), QStringLiteral("42"));

    // A one-element string list is not a single string, so the fallback comes back.
    ASSERT_TRUE(SettingsStore::setValue(key, QStringList{QStringLiteral("a")}));
    EXPECT_EQ(stringPreference(key, QStringLiteral("fallback")), QStringLiteral("fallback"));
}

// A value set here reads back at once. A value another writer left in the file reads once the
// file has been read again, which the read starts on the settings thread rather than waiting
// for it: the file may hold megabytes of statements.
TEST(Preferences, EachReadSeesTheCurrentValue)
{
    test::ScratchSettings scratch;
    const auto &fontSize = PreferenceKeys::editorFontSize;
    EXPECT_EQ(preference(fontSize), 13.0);
    ASSERT_TRUE(SettingsStore::setValue(QString::fromLatin1(fontSize.name), 18.0));
    EXPECT_EQ(preference(fontSize), 18.0);
    // Rewrites the file without the key, as another writer would; the cached 18 still answers
    // until the file is read again.
    storeRaw(std::nullopt);
    EXPECT_EQ(preference(fontSize), 18.0) << "read without waiting for the file";
    // Once settled, the missing key is seen and the default 13 returns.
    test::settleSettings();
    EXPECT_EQ(preference(fontSize), 13.0);
}

TEST(Preferences, TenKeysWithTheirDefaults)
{
    namespace K = PreferenceKeys;
    EXPECT_STREQ(K::editorFontSize.name, "preferences.editorFontSize");
    EXPECT_STREQ(K::uppercaseKeywords.name, "preferences.uppercaseKeywords");
    EXPECT_STREQ(K::showLineNumbers.name, "preferences.showLineNumbers");
    EXPECT_STREQ(K::tabWidth.name, "preferences.tabWidth");
    EXPECT_STREQ(K::defaultRowLimit.name, "preferences.defaultRowLimit");
    EXPECT_STREQ(K::resultRowHeight.name, "preferences.resultRowHeight");
    EXPECT_STREQ(K::resultColumnWidth.name, "preferences.resultColumnWidth");
    EXPECT_STREQ(K::alternatingRows.name, "preferences.alternatingRows");
    EXPECT_STREQ(K::autoExpandTables.name, "preferences.autoExpandTables");
    EXPECT_STREQ(K::appearance.name, "preferences.appearance");

    test::ScratchSettings scratch;
    EXPECT_EQ(preference(K::editorFontSize), 13.0);
    EXPECT_TRUE(preference(K::uppercaseKeywords));
    EXPECT_TRUE(preference(K::showLineNumbers));
    EXPECT_EQ(preference(K::tabWidth), 4);
    EXPECT_EQ(preference(K::defaultRowLimit), 500);
    EXPECT_EQ(preference(K::resultRowHeight), 24.0);
    EXPECT_EQ(preference(K::resultColumnWidth), 170.0);
    EXPECT_TRUE(preference(K::alternatingRows));
    EXPECT_TRUE(preference(K::autoExpandTables));
    EXPECT_EQ(preference(K::appearance), QStringLiteral("light"));
}

TEST(Preferences, TablePreviewRowLimit)
{
    // Falls back to 500 unless the value is a positive number, and caps it at 100000. Unlike
    // intPreference, fractions and exponents count, and the whole part is kept: 300.5 gives 300,
    // and 0.9 gives 0, which is not positive, so 500. Past 64 bits, the huge positive value clamps
    // to the cap and the huge negative one to 500.
    const Case<qint64> cases[] = {
        {"absent", std::nullopt, 500},
        {"zero", "0", 500},
        {"negative", "-50", 500},
        {"in range", "250", 250},
        {"at the cap", "100000", 100000},
        {"above the cap", "250000", 100000},
        {"not a number", "abc", 500},
        {"a Boolean", "true", 500},
        {"empty", "", 500},
        {"fraction", "300.5", 300},
        {"fraction below one", "0.9", 500},
        {"negative fraction", "-0.5", 500},
        {"exponent form", "1e+06", 100000},
        {"small exponent form", "2.5e2", 250},
        {"beyond 64 bits", "99999999999999999999", 100000},
        {"far below", "-99999999999999999999", 500},
        {"infinity", "inf", 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        const QString path = SettingsStore::filePath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n");
        // The key text must match PreferenceKeys::defaultRowLimit.name, checked in
        // TenKeysWithTheirDefaults.
        if (c.raw) file.write("preferences.defaultRowLimit=" + *c.raw + "\n");
        file.close();
        EXPECT_EQ(tablePreviewRowLimit(), c.expected);
    }
}

// Values this process wrote keep their type in QSettings' cache until they are read back from
// the disk; both ways give the same limit.
TEST(Preferences, TablePreviewRowLimitOfTypedValues)
{
    // Typed values give the same limits as their disk text: 1e6 is capped and 250.0 gives 250,
    // while true and the byte array 250 are not taken as numbers.
    const struct {
        const char *name;
        QVariant value;
        qint64 expected;
    } cases[] = {
        {"integer", QVariant(qint64(750)), 750},
        {"double", QVariant(1e6), 100000},
        {"whole double", QVariant(250.0), 250},
        {"Boolean", QVariant(true), 500},
        {"byte array", QVariant(QByteArray("250")), 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        ASSERT_TRUE(SettingsStore::setValue(QString::fromLatin1(PreferenceKeys::defaultRowLimit.name), c.value));
        EXPECT_EQ(tablePreviewRowLimit(), c.expected);
    }
}
