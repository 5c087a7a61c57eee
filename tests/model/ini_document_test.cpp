// The settings file is read and written without QSettings, for readers that use QSettings: every
// case here is checked against what QSettings itself reads and writes.
#include "model/ini_document.h"

#include "support/qstring_printer.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using namespace velmora;

namespace {

// QSettings on a file of its own: it keeps every file it opened in a cache for the life of the
// process, so no two cases may share a path.
class QSettingsFile {
public:
    explicit QSettingsFile(const QByteArray &contents) : path_(dir_.filePath(QStringLiteral("Velmora.conf")))
    {
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly)) file.write(contents);
    }

    QHash<QString, QVariant> values() const
    {
        const QSettings settings(path_, QSettings::IniFormat);
        QHash<QString, QVariant> values;
        for (const QString &key : settings.allKeys()) values.insert(key, settings.value(key));
        return values;
    }

    QByteArray after(const std::function<void(QSettings &)> &change) const
    {
        {
            QSettings settings(path_, QSettings::IniFormat);
            change(settings);
            settings.sync();
        }
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

std::string shown(const QVariant &value)
{
    QString text;
    QDebug(&text) << value;
    return text.toStdString();
}

std::string shown(const QHash<QString, QVariant> &values)
{
    QStringList keys = values.keys();
    keys.sort();
    std::string text;
    for (const QString &key : keys) text += key.toStdString() + " = " + shown(values.value(key)) + "\n";
    return text;
}

// Equal values of the same type, key by key.
bool same(const QHash<QString, QVariant> &a, const QHash<QString, QVariant> &b)
{
    if (a.size() != b.size()) return false;
    for (auto i = a.cbegin(); i != a.cend(); ++i) {
        const auto other = b.constFind(i.key());
        if (other == b.cend() || other->typeId() != i->typeId() || !(*other == *i)) return false;
    }
    return true;
}

QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    return bytes + bytes; // each byte also after each other one that ends an escape
}

// The values the program stores, and the corners of their escaping.
struct Value {
    const char *name;
    QVariant value;
};
const Value storedValues[] = {
    {"JSON list as a byte array", QByteArray(R"([{"id":"0F3A","name":"caf\u00e9 \"x\"","sql":"SELECT 1;\r\n"}])")},
    {"every byte value", everyByte()},
    {"multi-byte text in a byte array", QByteArray("SELECT '\xe6\x97\xa5\xe6\x9c\xac' \xe2\x9c\x93 h\xc3\xa4")},
    {"empty byte array", QByteArray()},
    {"byte array of hex digits after a control byte", QByteArray("\x01"
                                                                 "abc\x7f"
                                                                 "9F")},
    {"plain text", QStringLiteral("light")},
    {"text past ASCII", QStringLiteral("Caf\u00e9 \u65e5\u672c \U0001F600")},
    {"text with quotes and backslashes", QStringLiteral("say \"hi\" \\ there")},
    {"text with commas", QStringLiteral("a,b, c")},
    {"text with ';' and '='", QStringLiteral("x=1; y=2")},
    {"text with leading and trailing spaces", QStringLiteral("  padded  ")},
    {"text starting with '@'", QStringLiteral("@ByteArray(not bytes)")},
    {"text '@@'", QStringLiteral("@@")},
    {"text with control characters", QStringLiteral("tab\there\nnew line\r\x01"
                                                    "1")},
    {"text ending in a tab", QStringLiteral("tail\t")},
    {"text with a NUL", QString::fromUtf16(u"nul\0"
                                           u"1 here",
                                           10)},
    {"empty text", QString()},
    {"int", 4},
    {"negative int", -17},
    {"large integer", QVariant(qint64(9007199254740993LL))},
    {"unsigned integer", QVariant(quint64(18446744073709551615ULL))},
    {"true", true},
    {"false", false},
    {"double", 4.5},
    {"double in exponent form", 1e6},
    {"double with many digits", 0.1 + 0.2},
    {"float", QVariant(1.25f)},
    {"string list", QStringList{QStringLiteral("a"), QStringLiteral("b,c"), QStringLiteral(" d ")}},
    {"string list of one", QStringList{QStringLiteral("only")}},
    {"empty string list", QStringList()},
    {"string list with '@'", QStringList{QStringLiteral("@x"), QStringLiteral("y")}},
    {"variant list", QVariantList{1, QStringLiteral("two"), QByteArray("3")}},
    {"rectangle", QRect(1, 2, 30, 40)},
    {"size", QSize(5, 6)},
    {"point", QPoint(-7, 8)},
    {"date and time", QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15), Qt::UTC)},
    {"invalid", QVariant()},
};

} // namespace

// Files as anything may have left them: each reads as QSettings reads it.
TEST(IniDocument, ReadsWhatQSettingsReads)
{
    struct Case {
        const char *name;
        QByteArray file;
    };
    const Case cases[] = {
        {"empty", ""},
        {"one key", "[General]\nk=v\n"},
        {"keys before any section", "a=1\nb=2\n[S]\nc=3\n"},
        {"sections", "[General]\na=1\n\n[Other]\nb=2\n[%General]\nc=3\n[ general ]\nd=4\n"},
        {"a section given twice", "[S]\na=1\n[T]\nb=2\n[S]\nc=3\n"},
        {"a key given twice", "[General]\nk=first\nk=second\n"},
        {"quoted values", "[General]\na=\"x, y\"\nb=\"  kept  \"\nc=\"say \\\"hi\\\"\"\n"},
        {"string lists", "[General]\na=1, 2,3\nb=\"x\", y , \" z\"\nc=@Invalid()\nd=@a, @@b\ne=@@a, b\n"},
        {"byte arrays", "[General]\na=@ByteArray(abc)\nb=\"@ByteArray([1,2])\"\nc=@ByteArray(\\x80\\xff\\0\\x61)\n"
                        "d=@ByteArray(\xc3\xa4)\ne=@ByteArray(unclosed\n"},
        {"variants", "[General]\na=@Variant(\\0\\0\\0\\x2\\0\\0\\0*)\nb=@Rect(1 2 3 4)\nc=@Size(5 6)\n"
                     "d=@Point(7 8)\ne=@Invalid()\nf=@@at\ng=@Rect(1 2)\nh=@Other(x)\n"},
        {"text that names a type", "[General]\na=@String(abc)\nb=@String(a\\0b)\n"},
        {"comments", "; leading\n[General]\n;k=hidden\na=1 ; trailing\nb=\"2;3\"\n  ; indented\n"},
        {"escapes", "[General]\na=\\a\\b\\f\\n\\r\\t\\v\\\"\\?\\'\\\\\nb=\\101\\x41\\x4g\\q\nc=\\x\nd=\\\ne=x\\\n"},
        {"spaces", "[General]\na=   lead\nb=trail   \nc=tab\t\nd=esc\\t\ne=esc\\x20\nf=\"q\"  \ng=  \"q\" , r \n"},
        {"continued lines", "[General]\na=one\\\ntwo\nb=x\\\r\ny\nc=\"multi\nline\"\n"},
        {"carriage returns", "[General]\r\na=1\r\nb=2\r\n[S]\r\nc=3\r\n"},
        {"byte order mark", "\xef\xbb\xbf[General]\na=1\n"},
        // The first line is read from the file's first byte and its key decoded without the
        // mark: the white space after it, or a second mark, stays in the key.
        {"byte order mark, a space and a key", "\xef\xbb\xbf a=1\n b=2\n"},
        {"byte order mark, tabs and an escaped key", "\xef\xbb\xbf\t%20a \t=1\n"},
        {"byte order mark and a vertical tab", "\xef\xbb\xbf\va=1\n"},
        {"two byte order marks", "\xef\xbb\xbf\xef\xbb\xbf"
                                 "a=1\n"},
        {"byte order mark, white space and a line break", "\xef\xbb\xbf \n a=1\n"},
        {"byte order mark, white space and a comment", "\xef\xbb\xbf ;c\n a=1\n"},
        {"byte order mark, white space and a header", "\xef\xbb\xbf [S]\n a=1\n"},
        {"a key that starts with a byte order mark", "x=0\n\xef\xbb\xbf"
                                                     "k=1\n\xef\xbb\xbf k=2\n"},
        // A value's text goes through one decoder, which drops a mark only at the very start of
        // what it is given: after an escape, before any text, it still does.
        {"byte order marks in values", "[General]\na=a\\t\xef\xbb\xbf"
                                       "b\nb=a, \xef\xbb\xbf"
                                       "b\nc=\\x41\xef\xbb\xbf"
                                       "x\nd=\xef\xbb\xbf"
                                       "a,\xef\xbb\xbf"
                                       "b\ne=\"a\"\xef\xbb\xbf"
                                       "b\nf=\"\"\xef\xbb\xbf"
                                       "b\ng=\\t\xef\xbb\xbf\xef\xbb\xbf"
                                       "x\nh=@ByteArray(\xef\xbb\xbf"
                                       "x)\ni=\\t\xef\xbb\xbf@ByteArray(x)\nj=\xef\xbb\\t\xbf"
                                       "x\n"},
        {"escaped keys", "[General]\nmy%20key=1\nslash\\key=2\n%U00E9t%C3%A9=3\nbad%zz=4\nshort%4=5\n"
                         "  spaced key  = 6\n"},
        {"escaped section", "[my%20section]\na=1\n[a\\b]\nc=2\n"},
        {"text past ASCII", "[General]\nk=Caf\xc3\xa9 \xe6\x97\xa5\nj=bad \xff\xfe utf\n\xc3\xa9=key\n"},
        {"lines QSettings cannot read", "[General]\njunk line\na=1\n[broken\nb=2\n"},
        {"an unclosed quote", "[General]\na=1\nb=\"open\nc=3\n"},
        {"empty values", "[General]\na=\nb=\"\"\nc= , \n"},
        {"no line break at the end", "[General]\na=1"},
        {"a list without its quotes", "[General]\nVelmora.savedQueries.v1=@ByteArray([{\"id\":\"1\",\"name\":\"a\"},"
                                      "{\"id\":\"2\"}])\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QHash<QString, QVariant> theirs = QSettingsFile(c.file).values();
        const QHash<QString, QVariant> ours = IniDocument(c.file).values();
        EXPECT_TRUE(same(ours, theirs)) << "ours:\n" << shown(ours) << "QSettings:\n" << shown(theirs);
        for (auto i = theirs.cbegin(); i != theirs.cend(); ++i)
            EXPECT_EQ(shown(IniDocument(c.file).value(i.key())), shown(*i)) << i.key().toStdString();
    }
}

// Every value the program stores, written into files QSettings wrote: the result is what
// QSettings writes for the same change, byte for byte, and reads back as the value it was given.
TEST(IniDocument, WritesWhatQSettingsWrites)
{
    struct File {
        const char *name;
        std::function<void(QSettings &)> fill;
    };
    const File files[] = {
        {"no file", [](QSettings &) {}},
        {"other top-level keys around it",
         [](QSettings &s) {
             s.setValue(QStringLiteral("a.first"), 1);
             s.setValue(QStringLiteral("z.last"), QStringLiteral("z"));
         }},
        {"keys after it only", [](QSettings &s) { s.setValue(QStringLiteral("z"), 1); }},
        {"keys before it only", [](QSettings &s) { s.setValue(QStringLiteral("A"), 1); }},
        {"other sections only", [](QSettings &s) { s.setValue(QStringLiteral("Section/key"), QStringLiteral("v")); }},
        {"top-level keys and sections",
         [](QSettings &s) {
             s.setValue(QStringLiteral("a"), 1);
             s.setValue(QStringLiteral("Section/key"), QByteArray("b"));
             s.setValue(QStringLiteral("Z/z"), QStringList{QStringLiteral("1"), QStringLiteral("2")});
         }},
        {"the key already there",
         [](QSettings &s) {
             s.setValue(QStringLiteral("a"), 1);
             s.setValue(QStringLiteral("m.key"), QByteArray("old, value"));
             s.setValue(QStringLiteral("Section/key"), 2);
         }},
        {"the key alone", [](QSettings &s) { s.setValue(QStringLiteral("m.key"), QByteArray("old")); }},
        {"the key and a section",
         [](QSettings &s) {
             s.setValue(QStringLiteral("m.key"), QStringLiteral("old"));
             s.setValue(QStringLiteral("Section/key"), 2);
         }},
    };
    const QString key = QStringLiteral("m.key");
    for (const File &file : files) {
        SCOPED_TRACE(file.name);
        const QByteArray start = QSettingsFile("").after(file.fill);
        for (const Value &v : storedValues) {
            SCOPED_TRACE(v.name);
            const QByteArray ours = IniDocument(start).withValue(key, v.value);
            const QByteArray theirs = QSettingsFile(start).after([&](QSettings &s) { s.setValue(key, v.value); });
            EXPECT_EQ(ours.toStdString(), theirs.toStdString());
            // Read back by either reader, the value is what QSettings makes of it.
            EXPECT_EQ(shown(IniDocument(ours).value(key)), shown(QSettingsFile(theirs).values().value(key)));
        }
        const QByteArray ours = IniDocument(start).without(key);
        const QByteArray theirs = QSettingsFile(start).after([&](QSettings &s) { s.remove(key); });
        EXPECT_EQ(ours.toStdString(), theirs.toStdString()) << "removed";
    }
}

// A file QSettings did not write (comments, lines it skips, keys out of order, a key given twice)
// keeps every other line as it was; QSettings reads the change and nothing else.
TEST(IniDocument, AChangeLeavesTheRestOfTheFileAsItWas)
{
    struct Case {
        const char *name;
        QByteArray file;
        std::optional<QVariant> value; // none: the key is removed
        QByteArray expected;
    };
    const Case cases[] = {
        {"replaced between comments", "; settings\n[General]\nz=1\nk=old ; why\njunk\na=2\n", QVariant(7),
         "; settings\n[General]\nz=1\nk=7; why\njunk\na=2\n"},
        {"a key given twice keeps its first line", "[General]\nk=1\nb=2\n  k=3\n[S]\nk=4\n", QVariant(5),
         "[General]\nk=5\nb=2\n[S]\nk=4\n"},
        {"added before the first key that sorts after it", "[General]\nb=1\n; note\nz=2\nm=3\n",
         QVariant(QStringLiteral("v")), "[General]\nb=1\n; note\nk=v\nz=2\nm=3\n"},
        {"added after the last key, no line break at the end", "[General]\na=1", QVariant(2), "[General]\na=1\nk=2\n"},
        {"added under an empty header", "[General]\n\n[S]\nx=1\n", QVariant(2), "[General]\nk=2\n\n[S]\nx=1\n"},
        {"added to keys before any section", "a=1\n[S]\nx=1\n", QVariant(2), "a=1\nk=2\n[S]\nx=1\n"},
        {"added before a byte order mark's sections", "\xef\xbb\xbf[S]\nx=1\n", QVariant(2),
         "\xef\xbb\xbf[General]\nk=2\n\n[S]\nx=1\n"},
        {"carriage returns kept", "[General]\r\nk=1\r\nz=2\r\n", QVariant(3), "[General]\r\nk=3\r\nz=2\r\n"},
        {"a multi-line value replaced", "[General]\nk=\"one\ntwo\"\nz=1\n", QVariant(3), "[General]\nk=3\nz=1\n"},
        {"removed, its comment kept", "[General]\na=1\nk=2 ;c\n", std::nullopt, "[General]\na=1\n;c\n"},
        {"removed twice over", "[General]\nk=1\na=2\n k=3\n", std::nullopt, "[General]\na=2\n"},
        {"removed, a header with a comment stays", "[General]\n; mine\nk=1\n\n[S]\nx=1\n", std::nullopt,
         "[General]\n; mine\n\n[S]\nx=1\n"},
        {"removed, an empty header goes", "[S]\nx=1\n[General]\nk=1\n", std::nullopt, "[S]\nx=1\n"},
        {"removing an absent key", "[General]\na=1\n", std::nullopt, "[General]\na=1\n"},
        {"the key in a section is another key", "[S]\nk=1\n", std::nullopt, "[S]\nk=1\n"},
    };
    const QString key = QStringLiteral("k");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const IniDocument document(c.file);
        const QByteArray ours = c.value ? document.withValue(key, *c.value) : document.without(key);
        EXPECT_EQ(ours.toStdString(), c.expected.toStdString());
        QHash<QString, QVariant> expected = QSettingsFile(c.file).values();
        if (c.value)
            expected.insert(key, QSettingsFile(IniDocument("").withValue(key, *c.value)).values().value(key));
        else
            expected.remove(key);
        const QHash<QString, QVariant> read = QSettingsFile(ours).values();
        EXPECT_TRUE(same(read, expected)) << "read:\n" << shown(read) << "expected:\n" << shown(expected);
    }
}

namespace {

// `changed` is `file` with the one key set to `value` (or removed): read by QSettings and by
// IniDocument, every other key holds what QSettings read in `file`.
void expectOnlyTheKeyChanged(const QByteArray &file, const QByteArray &changed, const QString &key,
                             const std::optional<QVariant> &value)
{
    QHash<QString, QVariant> expected = QSettingsFile(file).values();
    if (value)
        expected.insert(key, *value);
    else
        expected.remove(key);
    const QHash<QString, QVariant> theirs = QSettingsFile(changed).values();
    const QHash<QString, QVariant> ours = IniDocument(changed).values();
    EXPECT_TRUE(same(theirs, expected)) << "QSettings:\n"
                                        << shown(theirs) << "expected:\n"
                                        << shown(expected) << "in " << shown(QVariant(changed));
    EXPECT_TRUE(same(ours, expected)) << "ours:\n"
                                      << shown(ours) << "expected:\n"
                                      << shown(expected) << "in " << shown(QVariant(changed));
}

// New keys that sort before, among and after the others; every top-level key the file holds;
// each written, then each removed.
void expectEveryChangeToChangeOnlyItsKey(const QByteArray &file)
{
    QStringList keys = {QStringLiteral("A"), QStringLiteral("p"), QStringLiteral("z")};
    for (const QString &key : QSettingsFile(file).values().keys())
        if (IniDocument::isEditableKey(key)) keys.append(key);
    const QVariant value = QStringLiteral("2");
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        const IniDocument document(file);
        expectOnlyTheKeyChanged(file, document.withValue(key, value), key, value);
        expectOnlyTheKeyChanged(file, document.without(key), key, std::nullopt);
    }
}

} // namespace

// A hand edit can leave a line open at the end of the file: a quote never closed, or a backslash
// that carries the line on. A key written after it is not swallowed by it, and what it held
// stays as both readers read it.
TEST(IniDocument, AKeyWrittenAfterALineLeftOpenIsReadBack)
{
    struct Case {
        const char *name;
        QByteArray file;
    };
    const Case cases[] = {
        {"a quote never closed", "[General]\npreferences.appearance=\"dark\n"},
        {"a quote never closed, no line break at the end", "[General]\na=\"dark"},
        {"a quote never closed, blank lines after it", "[General]\na=\"dark\n\n \n"},
        {"a quote never closed in the middle", "[General]\na=1\nm=\"open\nz=2\n[S]\nx=1\n"},
        {"a quote never closed in a list", "[General]\na=x, \"y\n"},
        {"a quote never closed before the '='", "[General]\na=1\nm\"=2\nz=3\n"},
        {"a backslash at the end", "[General]\na=dark\\"},
        {"a backslash and a line break at the end", "[General]\na=dark \\\n"},
        {"a backslash and CR LF at the end", "[General]\r\na=dark\\\r\n"},
        {"a backslash and CR at the end", "[General]\na=dark\\\r"},
        {"a backslash in a quote never closed", "[General]\na=\"dark\\"},
        {"a backslash and a line break in a quote never closed", "[General]\na=\"da\\\nrk\\\n"},
        {"a backslash and CR in a quote never closed", "[General]\na=\"dark\\\r"},
        {"a backslash in the middle", "[General]\na=x\\\nm=1\nz=2\n"},
        {"a header after a line left open", "[General]\na=\"dark\n[S]\nx=1\n"},
        {"a section whose last line is open", "[General]\na=1\n[S]\nx=\"open\n"},
        {"top-level keys after a section left open", "[S]\nx=\"open\n[General]\na=1\n"},
        {"no section, a line left open", "a=\"dark\n"},
        {"a header left open", "[General] \"\na=1\n"},
        {"a header carried on by a backslash", "[General]\\\n"},
        {"a line left open that holds no key", "[General]\na=1\n\"junk\nb=2\n"},
        {"a key given twice, the second left open", "[General]\na=1\na=\"open\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectEveryChangeToChangeOnlyItsKey(c.file);
    }
}

// Every way a hand edit or a cut can leave the file's end: each prefix of a file with quotes,
// escapes, continued lines, comments and sections, and of files whose first key keeps white
// space or a second mark after the byte order mark.
TEST(IniDocument, AChangeToAFileCutAnywhereChangesOnlyItsKey)
{
    const QByteArray files[] = {
        "[General]\r\na=1\nb=\"two\nlines, \\\"q\\\"\"\nc=x\\\ny \\\r\nz\nd=@ByteArray(\\x41\\0) ; note\n"
        "e=\\101, \"r\\\\\" \n[S]\nx=\"s\n",
        "\xef\xbb\xbf a=1\n\tb=\"x\n\"\n c=3\\\n",
        "\xef\xbb\xbf\xef\xbb\xbf"
        "z=1\n b=2\n",
    };
    for (const QByteArray &file : files) {
        for (qsizetype size = 0; size <= file.size(); ++size) {
            const QByteArray cut = file.first(size);
            SCOPED_TRACE(shown(QVariant(cut)));
            expectEveryChangeToChangeOnlyItsKey(cut);
        }
    }
}

// The bytes after '=' as the file holds them, for a value no reader makes sense of.
TEST(IniDocument, SpellsAValueAsTheFileHoldsIt)
{
    const QByteArray file = "[General]\nk=@ByteArray([{\"id\":1},{\"id\":2}]) ; note\nq=\"a\nb\"\n[S]\nk=other\n";
    const IniDocument document(file);
    EXPECT_EQ(document.spelling(QStringLiteral("k")), QByteArray("@ByteArray([{\"id\":1},{\"id\":2}]) "));
    EXPECT_EQ(document.spelling(QStringLiteral("q")), QByteArray("\"a\nb\""));
    EXPECT_EQ(document.spelling(QStringLiteral("S/k")), QByteArray("other"));
    EXPECT_EQ(document.spelling(QStringLiteral("absent")), std::nullopt);
    EXPECT_TRUE(document.contains(QStringLiteral("k")));
    EXPECT_FALSE(document.contains(QStringLiteral("absent")));
}
