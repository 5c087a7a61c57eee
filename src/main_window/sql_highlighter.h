#pragma once

#include <QColor>
#include <QList>
#include <QSyntaxHighlighter>

#include <utility>

class QRegularExpression;

namespace velmora {

// Colours the SQL keywords of the editor text. The colouring is purely lexical: a keyword is
// coloured wherever it stands as a whole word, inside a string literal or a comment too, and
// never when letters, digits or underscores are joined to it (order_id). Colours live only in
// the layout of each line, never in the text.
//
// Keywords cannot span a line break, so each line is coloured on its own: a keystroke costs the
// lines it touched, not the whole script.
class SQLHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    explicit SQLHighlighter(QTextDocument *document);

    // The 35 coloured keywords as one case-insensitive pattern of whole words.
    static const QRegularExpression &keywordPattern();
    // Where the keywords of one line are: (start, length) in UTF-16 units, in order.
    static QList<std::pair<qsizetype, qsizetype>> keywordRanges(const QString &line);
    static QColor keywordColour();

protected:
    void highlightBlock(const QString &text) override;
};

} // namespace velmora
