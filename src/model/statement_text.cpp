#include "model/statement_text.h"

#include "model/sql_white_space.h"

namespace velmora {
namespace {

bool isWhiteSpace(QChar c)
{
    return isSqlWhiteSpace(c.unicode());
}

// QString::trimmed() would not do: it strips every Unicode separator too, U+00A0 and U+2028
// among them, which the server reads as parts of a name (a column `c<U+00A0>` would become c).
QStringView trimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text[begin])) ++begin;
    while (end > begin && isWhiteSpace(text[end - 1])) --end;
    return text.sliced(begin, end - begin);
}

} // namespace

bool isBlankStatement(QStringView text)
{
    return trimmedView(text).isEmpty();
}

QString trimmedStatement(const QString &text)
{
    QStringView statement = trimmedView(text);
    if (statement.endsWith(u';')) statement.chop(1);
    return trimmedView(statement).toString();
}

} // namespace velmora
