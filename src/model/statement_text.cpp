#include "model/statement_text.h"

namespace velmora {

QString trimmedStatement(const QString &text)
{
    // trimmed() strips exactly the characters QChar::isSpace() names: the Unicode separators,
    // U+0009 to U+000D and U+0085.
    QString statement = text.trimmed();
    if (statement.endsWith(u';')) statement.chop(1);
    return statement.trimmed();
}

} // namespace velmora
