/*
 * Offers SQL keywords and names that start with the word being typed before the caret, and
 * replaces that word with the chosen one. The partial word is found by walking back from the caret
 * through the segmented line text, joining surrogate pairs and crossing segment cuts. Candidates
 * come from the fixed keyword list plus the names last given to setCompletions, sorted by code
 * point without exact duplicates. They are shown in the completer's popup below the caret, and
 * while it is open refreshCompletion rebuilds them. The chosen candidate goes in as one undo step.
 */
#include "main_window/sql_text_view.h"

#include "main_window/line_segments.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

#include <algorithm>

// Word completion of the SQL text view.
namespace velmora {
namespace {

// Judged per code point, so letters above U+FFFF count as word characters when their surrogate
// pair is whole.
bool isWordCharacter(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c);
}

// Reads one code point at index and moves index past it; a high surrogate with a following low
// surrogate counts as one, and a lone surrogate comes back as its own unit.
char32_t codePointAt(QStringView text, qsizetype &index)
{
    const QChar c = text.at(index++);
    if (c.isHighSurrogate() && index < text.size() && text.at(index).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(index++));
    return c.unicode();
}

// Plain code-point order. UTF-16 order differs from it where a character above U+FFFF meets
// one between U+E000 and U+FFFF.
bool codePointLess(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = codePointAt(a, i);
        const char32_t y = codePointAt(b, j);
        if (x != y) return x < y;
    }
    // All code points matched: a is less only when it ran out first, so "AB" < "ABC" but not "ABC"
    // < "ABC".
    return i == a.size() && j < b.size();
}

} // namespace

const QStringList &SQLTextView::completionWords()
{
    static const QStringList words = {
        QStringLiteral("SELECT"),
        QStringLiteral("FROM"),
        QStringLiteral("WHERE"),
        QStringLiteral("INSERT INTO"),
        QStringLiteral("UPDATE"),
        QStringLiteral("DELETE FROM"),
        QStringLiteral("CREATE TABLE"),
        QStringLiteral("ALTER TABLE"),
        QStringLiteral("DROP TABLE"),
        QStringLiteral("JOIN"),
        QStringLiteral("LEFT JOIN"),
        QStringLiteral("INNER JOIN"),
        QStringLiteral("GROUP BY"),
        QStringLiteral("ORDER BY"),
        QStringLiteral("HAVING"),
        QStringLiteral("LIMIT"),
        QStringLiteral("DISTINCT"),
        QStringLiteral("COUNT"),
        QStringLiteral("SUM"),
        QStringLiteral("AVG"),
        QStringLiteral("MIN"),
        QStringLiteral("MAX"),
        QStringLiteral("AS"),
        QStringLiteral("AND"),
        QStringLiteral("OR"),
        QStringLiteral("NOT"),
        QStringLiteral("NULL"),
        QStringLiteral("IS NULL"),
        QStringLiteral("LIKE"),
        QStringLiteral("IN"),
        QStringLiteral("BETWEEN"),
        QStringLiteral("EXISTS"),
        QStringLiteral("UNION"),
        QStringLiteral("WITH"),
        QStringLiteral("CASE"),
        QStringLiteral("WHEN"),
        QStringLiteral("THEN"),
        QStringLiteral("ELSE"),
        QStringLiteral("END"),
        QStringLiteral("SHOW TABLES"),
        QStringLiteral("SHOW DATABASES"),
        QStringLiteral("DESCRIBE"),
        QStringLiteral("EXPLAIN"),
        QStringLiteral("PRIMARY KEY"),
        QStringLiteral("FOREIGN KEY"),
        QStringLiteral("INDEX"),
        QStringLiteral("VALUES"),
    };
    return words;
}

QStringList SQLTextView::completionCandidates(const QString &partialWord, const QStringList &names)
{
    // An empty partial word gives no candidates, so the popup hides instead of listing every word.
    if (partialWord.isEmpty()) return {};
    QStringList kept;
    for (const QStringList *list : {&completionWords(), &names})
        for (const QString &candidate : *list)
            if (candidate.startsWith(partialWord, Qt::CaseInsensitive)) kept.append(candidate);
    return inCodePointOrder(std::move(kept));
}

QStringList SQLTextView::inCodePointOrder(QStringList names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return codePointLess(a, b); });
    // Exact equality only, after sorting: "select" and "SELECT" both stay.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void SQLTextView::setCompletions(const QStringList &names)
{
    completions_ = names;
}

int SQLTextView::partialWordStart() const
{
    // Back over the line, across any cut between its segments.
    int start = textCursor().position();
    // A negative unit ends the walk at the line's start.
    for (int unit; (unit = text_.unitBefore(start)) >= 0;) {
        int previous = text_.stepBackward(start);
        char32_t code = char32_t(unit);
        const int high = text_.unitBefore(previous);
        // A low surrogate after a high one is judged as one code point and stepped over as two
        // units.
        if (QChar::isLowSurrogate(code) && high >= 0 && QChar::isHighSurrogate(char32_t(high))) {
            code = QChar::surrogateToUcs4(char16_t(high), char16_t(unit));
            previous = text_.stepBackward(previous);
        }
        // The start stays just after the first non-word character met.
        if (!isWordCharacter(code)) break;
        start = previous;
    }
    return start;
}

QString SQLTextView::partialWord() const
{
    return text_.text(partialWordStart(), textCursor().position());
}

QStringList SQLTextView::offeredCompletions() const
{
    // Nothing is offered while the popup is hidden.
    return completer_->popup()->isVisible() ? candidates_->stringList() : QStringList();
}

void SQLTextView::requestCompletion()
{
    const QStringList candidates = completionCandidates(partialWord(), completions_);
    QAbstractItemView *popup = completer_->popup();
    if (candidates.isEmpty()) {
        popup->hide();
        return;
    }
    candidates_->setStringList(candidates);
    // The list is already filtered, so the completer's own prefix must not filter it again.
    completer_->setCompletionPrefix(QString());
    QRect caret = cursorRect();
    caret.translate(viewport()->pos());
    // Wide enough for the widest candidate, a scroll bar and the frame on both sides.
    caret.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width()
                   + 2 * popup->frameWidth());
    completer_->complete(caret);
    // The first candidate is preselected.
    popup->setCurrentIndex(candidates_->index(0, 0));
}

void SQLTextView::refreshCompletion()
{
    // Only an open popup is refreshed; a keystroke never opens it here.
    if (!completer_->popup()->isVisible()) return;
    requestCompletion();
}

void SQLTextView::insertCompletion(const QString &candidate)
{
    // The partial word may run across a cut: all of it is replaced, as one step.
    const int end = textCursor().position();
    // The undo step puts the caret back where the partial word ended.
    replaceStep(partialWordStart(), end, candidate, end, end);
    reportSelection();
}

} // namespace velmora
