/*
 * Checks the locale-dependent date and time text against expected output for several locales.
 * mediumDateFormat yields a format pattern, while abbreviatedDateTime and mediumTime yield
 * formatted text. Each table row compares exact UTF-8 strings, and an invalid QDateTime must give
 * an empty string.
 */
#include "model/locale_dates.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(LocaleDates, TheMediumDateIsTheLongOneWithoutTheWeekdayAndWithAShortMonth)
{
    struct Case {
        const char *locale;
        const char *format;
    };
    // Each format is the locale's pattern string, not formatted text, so quoted literals such as
    // 'm' stay in quotes.
    const Case cases[] = {
        {"en_US", "MMM d, yyyy"},
        {"en_GB", "d MMM yyyy"},
        {"de_DE", "d. MMM yyyy"},
        {"ja_JP", "yyyy\xe5\xb9\xb4M\xe6\x9c\x88" "d\xe6\x97\xa5"},        // the weekday trails, the day's sign stays
        {"th_TH", "d MMM yyyy"},                                                 // the words that lead with the weekday go
        {"lt_LT", "yyyy 'm'. MMM d 'd'."},                                       // quoted text is kept whole
        {"ar_EG", "d MMM yyyy"},                                                 // an Arabic comma joins the weekday
    };
    for (const Case &c : cases) {
        // Names the locale in any failure message, so a failing row can be told apart from the
        // others in the loop.
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(mediumDateFormat(QLocale(QString::fromLatin1(c.locale))), QString::fromUtf8(c.format));
    }
}

TEST(LocaleDates, TheAbbreviatedDateTimeIsTheMediumDateAtTheShortTime)
{
    struct Case {
        const char *locale;
        const char *text;
    };
    const Case cases[] = {
        {"en_US", "Dec 14, 2026 at 1:05 PM"},
        {"en_GB", "14 Dec 2026 at 13:05"},
        {"de_DE", "14. Dez. 2026 at 13:05"}, // the joining word comes from the translations, none loaded here
    };
    // The seconds are non-zero so the short time visibly drops them: en_GB gives 13:05 here, while
    // mediumTime gives 13:05:42 below.
    const QDateTime afternoon(QDate(2026, 12, 14), QTime(13, 5, 42));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(abbreviatedDateTime(afternoon, QLocale(QString::fromLatin1(c.locale))), QString::fromUtf8(c.text));
    }
}

TEST(LocaleDates, TheAbbreviatedDateTimeFollowsTheDefaultLocale)
{
    // A default-constructed QLocale copies the current default, which is put back before the check
    // so later tests see the same default.
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    const QString text = abbreviatedDateTime(QDateTime(QDate(2025, 12, 13), QTime(18, 42)));
    QLocale::setDefault(before);
    EXPECT_EQ(text, QStringLiteral("13 Dec 2025 at 18:42"));
}

TEST(LocaleDates, AnInvalidDateHasNoText)
{
    // An invalid QDateTime gives an empty QString rather than placeholder text.
    EXPECT_EQ(abbreviatedDateTime(QDateTime(), QLocale(QStringLiteral("en_US"))), QString());
}

TEST(LocaleDates, TheMediumTimeHasSecondsAndNoZone)
{
    struct Case {
        const char *locale;
        const char *text;
    };
    const Case cases[] = {
        {"en_US", "1:05:42 PM"},
        {"en_GB", "13:05:42"},
        {"de_DE", "13:05:42"},
        {"zh_CN", "13:05:42"}, // the zone leads there
        {"ja_JP", "13\xe6\x99\x82" "05\xe5\x88\x86" "42\xe7\xa7\x92"},
    };
    const QDateTime afternoon(QDate(2026, 12, 14), QTime(13, 5, 42));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(mediumTime(afternoon, QLocale(QString::fromLatin1(c.locale))), QString::fromUtf8(c.text));
    }
    // mediumTime follows the same empty-string rule for an invalid QDateTime.
    EXPECT_EQ(mediumTime(QDateTime(), QLocale(QStringLiteral("en_US"))), QString());
}
