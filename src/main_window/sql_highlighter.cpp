#include "main_window/sql_highlighter.h"

#include "widgets/colour_scheme.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTextDocument>

namespace velmora {
namespace {

// Marks a line whose colours are still to be worked out. The block's user state would do too,
// but QSyntaxHighlighter goes on to the next line whenever a line's state changes, which would
// turn colouring one line into colouring every marked line after it.
class UncolouredLine : public QTextBlockUserData {};

} // namespace

SQLHighlighter::SQLHighlighter(QTextDocument *document) : QSyntaxHighlighter(document), sweep_(document) {}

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

bool SQLHighlighter::isMarked(const QTextBlock &block)
{
    return dynamic_cast<UncolouredLine *>(block.userData()) != nullptr;
}

void SQLHighlighter::colourIfMarked(const QTextBlock &block)
{
    if (isMarked(block)) rehighlightBlock(block);
}

bool SQLHighlighter::colourMarkedLines(int budgetMs)
{
    if (!sweepActive_) return false;
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = document()->findBlock(sweep_.position());
    int sinceCheck = 0;
    while (block.isValid()) {
        colourIfMarked(block);
        block = block.next();
        // Reading the clock costs more than skipping a coloured line.
        if (++sinceCheck == 64) {
            sinceCheck = 0;
            if (clock.elapsed() >= budgetMs) break;
        }
    }
    if (!block.isValid()) {
        sweepActive_ = false;
        return false;
    }
    sweep_.setPosition(block.position());
    return true;
}

void SQLHighlighter::highlightBlock(const QString &text)
{
    if (deferring_) {
        if (!isMarked(currentBlock())) setCurrentBlockUserData(new UncolouredLine);
        if (!sweepActive_ || currentBlock().position() < sweep_.position()) {
            sweep_.setPosition(currentBlock().position());
            sweepActive_ = true;
        }
        return;
    }
    if (currentBlockUserData()) setCurrentBlockUserData(nullptr);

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
