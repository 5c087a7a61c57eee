#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace velmora {

// Dates as the user reads them beside stored items (history rows, plan snapshots).

// The locale's medium date form ("Dec 14, 2026" in American English, "14 Dec 2026" in British
// English): its long form without the weekday and with the month abbreviated, as a QLocale
// format string.
QString mediumDateFormat(const QLocale &locale);

// The medium date, then the short time: "Dec 14, 2026 at 1:05 PM" in American English. The
// empty text for an invalid date.
QString abbreviatedDateTime(const QDateTime &dateTime, const QLocale &locale = QLocale());

// The locale's standard time with seconds and no date ("1:05:42 PM" in American English,
// "13:05:42" in German): its long time form without the time zone, as a QLocale format string.
QString mediumTimeFormat(const QLocale &locale);

// The time of day in the medium time form; the empty text for an invalid date.
QString mediumTime(const QDateTime &dateTime, const QLocale &locale = QLocale());

} // namespace velmora
