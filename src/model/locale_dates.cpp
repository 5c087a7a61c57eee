#include "model/locale_dates.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace velmora {

QString mediumDateFormat(const QLocale &locale)
{
    // Qt keeps a locale's long date (weekday, full month name) and its short, numeric one, but no
    // medium one; the medium form is the long one without the weekday, its month abbreviated.
    struct Piece {
        QString text;
        bool field;
    };
    std::vector<Piece> pieces;
    const QString longFormat = locale.dateFormat(QLocale::LongFormat);
    for (qsizetype i = 0; i < longFormat.size();) {
        const QChar c = longFormat.at(i);
        qsizetype end = i + 1;
        const bool field = c == u'd' || c == u'M' || c == u'y';
        if (field) {
            while (end < longFormat.size() && longFormat.at(end) == c) ++end;
        } else if (c == u'\'') {
            // Quoted text, a doubled quote standing for a quote; taken whole.
            while (end < longFormat.size()) {
                if (longFormat.at(end++) != u'\'') continue;
                if (end < longFormat.size() && longFormat.at(end) == u'\'') ++end;
                else break;
            }
        }
        QString text = longFormat.mid(i, end - i);
        if (!field && !pieces.empty() && !pieces.back().field)
            pieces.back().text += text;
        else
            pieces.push_back({std::move(text), field});
        i = end;
    }

    const auto isWeekday = [](const Piece &p) { return p.field && p.text.startsWith(u'd') && p.text.size() >= 3; };
    const auto weekday = std::find_if(pieces.begin(), pieces.end(), isWeekday);
    if (weekday != pieces.end()) {
        // What joins the weekday to the date: spaces and commas. Other text next to it belongs to
        // a neighbour (the 日 after a day in Japanese) unless the weekday leads, where all of it
        // is the weekday's ("Monday, ", a Thai "on the").
        const auto trimSeparators = [](QString &text, bool fromEnd) {
            static const QString separators = QStringLiteral(",\u060c\uff0c\u3001");
            const auto separator = [&](QChar c) { return c.isSpace() || separators.contains(c); };
            if (fromEnd)
                while (!text.isEmpty() && separator(text.back())) text.chop(1);
            else
                while (!text.isEmpty() && separator(text.front())) text.remove(0, 1);
        };
        const bool leads = std::none_of(pieces.begin(), weekday, [](const Piece &p) { return p.field; });
        const bool trails = std::none_of(weekday + 1, pieces.end(), [](const Piece &p) { return p.field; });
        auto after = weekday + 1;
        if (leads) {
            pieces.erase(pieces.begin(), after != pieces.end() && !after->field ? after + 1 : after);
        } else if (trails) {
            auto before = weekday - 1;
            if (!before->field) trimSeparators(before->text, true);
            pieces.erase(weekday, pieces.end());
        } else {
            if (!after->field) trimSeparators(after->text, false);
            pieces.erase(weekday);
        }
    }
    QString medium;
    bool hasField = false;
    for (const Piece &p : pieces) {
        hasField = hasField || p.field;
        medium += p.field && p.text == QLatin1String("MMMM") ? QStringLiteral("MMM") : p.text;
    }
    return hasField ? medium : locale.dateFormat(QLocale::ShortFormat);
}

QString abbreviatedDateTime(const QDateTime &dateTime, const QLocale &locale)
{
    if (!dateTime.isValid()) return {};
    return QCoreApplication::translate("velmora::abbreviatedDateTime", "%1 at %2", "medium date, then short time")
        .arg(locale.toString(dateTime.date(), mediumDateFormat(locale)),
             locale.toString(dateTime.time(), QLocale::ShortFormat));
}

QString mediumTimeFormat(const QLocale &locale)
{
    // The long time form names the zone ("1:05:42 PM Central European Standard Time"), which says
    // nothing on a clock of this machine; without it the long form is the standard one.
    const QString longFormat = locale.timeFormat(QLocale::LongFormat);
    QString medium;
    for (qsizetype i = 0; i < longFormat.size();) {
        const QChar c = longFormat.at(i);
        qsizetype end = i + 1;
        if (c == u'\'') {
            while (end < longFormat.size()) {
                if (longFormat.at(end++) != u'\'') continue;
                if (end < longFormat.size() && longFormat.at(end) == u'\'') ++end;
                else break;
            }
        } else if (c == u't') {
            while (end < longFormat.size() && longFormat.at(end) == c) ++end;
            // The zone and the space that joins it go; a space on both sides leaves one.
            while (end < longFormat.size() && longFormat.at(end).isSpace()) ++end;
            while (!medium.isEmpty() && medium.back().isSpace()) medium.chop(1);
            if (!medium.isEmpty() && end < longFormat.size()) medium += u' ';
            i = end;
            continue;
        }
        medium += longFormat.mid(i, end - i);
        i = end;
    }
    medium = medium.trimmed();
    return medium.isEmpty() ? locale.timeFormat(QLocale::ShortFormat) : medium;
}

QString mediumTime(const QDateTime &dateTime, const QLocale &locale)
{
    if (!dateTime.isValid()) return {};
    return locale.toString(dateTime.time(), mediumTimeFormat(locale));
}

} // namespace velmora
