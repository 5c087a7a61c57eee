#include "model/sql_preview.h"



namespace velmora {
namespace {

// Wider than any window: a row clips the rest anyway.
constexpr qsizetype kMaxLineLength = 400;

} // namespace

QString sqlPreview(const QString &sql, int lines)
{
    QString preview;
    qsizetype start = 0;
    for (int line = 0; line < lines && start <= sql.size(); ++line) {
        qsizetype end = sql.indexOf(QLatin1Char('\n'), start);
        const bool last = end < 0;
        if (last) end = sql.size();
        QStringView text = QStringView(sql).mid(start, end - start);
        if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
        if (line > 0) preview += QLatin1Char('\n');
        if (text.size() > kMaxLineLength) {
            preview += text.left(kMaxLineLength);
            preview += QChar(0x2026);
        } else {
            preview += text;
        }
        if (last) return preview;
        start = end + 1;
    }
    // More lines follow than are shown.
    if (start < sql.size()) preview += QChar(0x2026);
    return preview;
}

} // namespace velmora
