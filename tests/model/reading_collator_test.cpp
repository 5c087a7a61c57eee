// The reading order the grid sorts by: the order of QCollator's keys for a case-insensitive
// numeric collation, in several languages, whether a text is given as a key, as UTF-8 or as
// UTF-16.
#include "model/reading_collator.h"

#include "support/qstring_printer.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;

namespace {

// Reduces a comparison result to -1, 0 or 1, because both key comparisons and collator comparisons
// are held only to the sign of their result, not its size.
int sign(int value)
{
    // Each comparison yields 0 or 1, so 7 gives 1 - 0 = 1, -3 gives 0 - 1 = -1, and 0 gives 0.
    return (value > 0) - (value < 0);
}

} // namespace

// Every ordered pair of words is checked in each language, including each word against itself, so
// ties and both directions of every pair are covered.
TEST(ReadingCollator, OrdersAsQCollatorsKeysInEveryLanguage)
{
    // Words whose order some languages decide their own way: "ä" after "z" in Swedish, "aa" after
    // "z" in Danish, "ch" after "h" in Czech, a dotless "ı" in Turkish, "ñ" after "n" in Spanish.
    const std::vector<std::string> words = {"",
                                            "a",
                                            "A",
                                            "a2",
                                            "a10",
                                            "ab",
                                            "Ab",
                                            "aa",
                                            "\xC3\xA4",
                                            "z",
                                            "zz",
                                            "ch",
                                            "h",
                                            "hz",
                                            "c",
                                            "i",
                                            "I",
                                            "\xC4\xB1",
                                            "\xC4\xB0",
                                            "n",
                                            "\xC3\xB1",
                                            "o",
                                            "e",
                                            "\xC3\xA9",
                                            "e\xCC\x81",
                                            "f",
                                            "1",
                                            "01",
                                            "10",
                                            "9",
                                            "-1",
                                            " ",
                                            "x y",
                                            "xy",
                                            "x-y",
                                            "\x01",
                                            std::string(1, '\0'),
                                            std::string("a\0b", 3),
                                            "\xE4\xB8\xAD",
                                            "\xE6\x96\x87",
                                            "\xF0\x9F\x98\x80",
                                            "stra\xC3\x9F"
                                            "e",
                                            "strasse"};
    // Each language is one whose rules reorder some of the words above, with English as a
    // baseline.
    const QLocale::Language languages[] = {QLocale::English, QLocale::German,  QLocale::Swedish, QLocale::Danish,
                                           QLocale::Czech,   QLocale::Turkish, QLocale::Spanish, QLocale::Chinese};
    for (const QLocale::Language language : languages) {
        // A locale built from a language alone takes that language's default territory; its BCP 47
        // name then labels any failure.
        const QLocale locale(language);
        SCOPED_TRACE(locale.bcp47Name().toStdString());
        QCollator reference(locale);
        // The reference is set up as the grid's order requires: case is ignored and digit runs
        // compare as numbers, so "a2" sorts before "a10".
        reference.setCaseSensitivity(Qt::CaseInsensitive);
        reference.setNumericMode(true);
        // The collator gets the same locale and nothing else, so it must apply the
        // case-insensitive, numeric settings by itself.
        const ReadingCollator collator(locale);
        for (const std::string &a : words) {
            // fromStdString reads the bytes as UTF-8; the strings with an embedded NUL keep their
            // full length, since std::string carries it.
            const QString textA = QString::fromStdString(a);
            // The key of the outer word is built once and compared with the key of every inner
            // word; byte order on these keys must give the reference order.
            const std::string keyA = collator.key(textA);
            for (const std::string &b : words) {
                SCOPED_TRACE(a + " / " + b);
                const QString textB = QString::fromStdString(b);
                // The expected sign comes from QCollator's sort keys, since the order under test
                // is the order of those keys.
                const int expected = sign(reference.sortKey(textA).compare(reference.sortKey(textB)));
                // Plain std::string comparison of two keys, byte by byte.
                EXPECT_EQ(sign(keyA.compare(collator.key(textB))), expected);
                // Both texts given as UTF-8 bytes.
                EXPECT_EQ(collator.compare(a, b), expected);
                // One text as UTF-8, the other as a UTF-16 QString; all three forms must agree
                // with the reference.
                EXPECT_EQ(collator.compare(a, textB), expected);
            }
        }
    }
}
