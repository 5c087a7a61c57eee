#include "main_window/sql_highlighter.h"

#include "main_window/colour_scheme.h"

#include <QRegularExpression>
#include <QTextCharFormat>

namespace velmora {

SQLHighlighter::SQLHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {}

const QRegularExpression &SQLHighlighter::keywordPattern()
{
    // Unicode word boundaries: a keyword joined to any letter (éselect) is no keyword, as it
    // would not be to the server either. Compiled once; it is used for every line typed.
    static const QRegularExpression pattern(
        QStringLiteral("\\b(SELECT|FROM|WHERE|INSERT|UPDATE|DELETE|CREATE|TABLE|DATABASE|SHOW|USE|JOIN|LEFT|RIGHT|"
                       "INNER|OUTER|ON|AS|AND|OR|ORDER|GROUP|BY|LIMIT|VALUES|SET|NULL|NOT|IN|LIKE|DISTINCT|ALTER|"
                       "DROP|DESCRIBE|EXPLAIN)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QList<std::pair<qsizetype, qsizetype>> SQLHighlighter::keywordRanges(const QString &line)
{
    QList<std::pair<qsizetype, qsizetype>> ranges;
    QRegularExpressionMatchIterator matches = keywordPattern().globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        ranges.append({match.capturedStart(), match.capturedLength()});
    }
    return ranges;
}

QColor SQLHighlighter::keywordColour()
{
    return systemBlue();
}

void SQLHighlighter::highlightBlock(const QString &text)
{
    static const QTextCharFormat keyword = [] {
        QTextCharFormat format;
        format.setForeground(keywordColour());
        return format;
    }();
    QRegularExpressionMatchIterator matches = keywordPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        setFormat(int(match.capturedStart()), int(match.capturedLength()), keyword);
    }
}

} // namespace velmora
