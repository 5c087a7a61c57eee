#pragma once

#include <QColor>
#include <QList>
#include <QStringView>
#include <QSyntaxHighlighter>
#include <QTextCursor>

#include <utility>

namespace velmora {

// Colours the SQL keywords of the editor text. The colouring is purely lexical: a keyword is
// coloured wherever it stands as a whole word, inside a string literal or a comment too. Words are
// cut as the server cuts them: a keyword joined to an ASCII letter, digit, "_" or "$" or to any
// character beyond ASCII (order_id, $in, éselect, select<no-break space>x) is part of a name and
// is not coloured, and letter case is ASCII case (ſelect is no keyword). Colours live only in the
// layout of each line, never in the text.
//
// Keywords cannot span a line break, nor the cut between two segments of a long line (see
// LineSegments), so each block is coloured on its own: a keystroke costs the lines it touched, not
// the whole script. A large text arriving at once (a script opened, a big paste) can be taken in
// deferred mode: its lines are only marked, and the view colours the marked lines on screen at
// once and the others a slice at a time while nothing else happens.
class SQLHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    explicit SQLHighlighter(QTextDocument *document);

    // What the server reads as part of a name: ASCII letters, digits, "_", "$", and every code
    // unit beyond ASCII, whatever character it belongs to.
    static constexpr bool isNameUnit(char16_t c)
    {
        return c >= 0x80 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
               || c == u'_' || c == u'$';
    }
    // The length of the longest keyword.
    static constexpr qsizetype longestKeyword = 8;

    // Where the keywords of one line are: (start, length) in UTF-16 units, in order.
    static QList<std::pair<qsizetype, qsizetype>> keywordRanges(QStringView line);
    static QColor keywordColour();

    // While deferring, changed lines are marked instead of coloured.
    void setDeferring(bool deferring) { deferring_ = deferring; }
    // Marked lines may remain.
    bool hasMarkedLines() const { return sweepActive_; }
    static bool isMarked(const QTextBlock &block);
    // Colours the line now if it is marked.
    void colourIfMarked(const QTextBlock &block);
    // Colours marked lines from where the last sweep stopped until `budgetMs` has passed; returns
    // false once no marked line is left.
    bool colourMarkedLines(int budgetMs);

protected:
    void highlightBlock(const QString &text) override;

private:
    bool deferring_ = false;
    bool sweepActive_ = false;
    // Where the sweep goes on; a cursor, so edits before it move it along.
    QTextCursor sweep_;
};

} // namespace velmora
