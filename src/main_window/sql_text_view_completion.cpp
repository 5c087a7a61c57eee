#include "main_window/sql_text_view.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

#include <algorithm>

// Word completion of the SQL text view.
namespace velmora {
namespace {

bool isWordCharacter(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c);
}

// The code point that ends just before `index`, and where it starts.
char32_t codePointBefore(const QString &text, qsizetype index, qsizetype *start)
{
    const QChar last = text.at(index - 1);
    if (last.isLowSurrogate() && index >= 2 && text.at(index - 2).isHighSurrogate()) {
        *start = index - 2;
        return QChar::surrogateToUcs4(text.at(index - 2), last);
    }
    *start = index - 1;
    return last.unicode();
}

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
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void SQLTextView::setCompletions(const QStringList &names)
{
    completions_ = names;
}

int SQLTextView::partialWordStart() const
{
    const QTextCursor caret = textCursor();
    const QTextBlock block = caret.block();
    const QString line = block.text();
    qsizetype start = caret.position() - block.position();
    while (start > 0) {
        qsizetype previous = 0;
        if (!isWordCharacter(codePointBefore(line, start, &previous))) break;
        start = previous;
    }
    return int(block.position() + start);
}

QString SQLTextView::partialWord() const
{
    const int start = partialWordStart();
    const QTextCursor caret = textCursor();
    return caret.block().text().mid(start - caret.block().position(), caret.position() - start);
}

QStringList SQLTextView::offeredCompletions() const
{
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
    completer_->setCompletionPrefix(QString());
    QRect caret = cursorRect();
    caret.translate(viewport()->pos());
    caret.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width()
                   + 2 * popup->frameWidth());
    completer_->complete(caret);
    popup->setCurrentIndex(candidates_->index(0, 0));
}

void SQLTextView::refreshCompletion()
{
    if (!completer_->popup()->isVisible()) return;
    requestCompletion();
}

void SQLTextView::insertCompletion(const QString &candidate)
{
    QTextCursor edit = textCursor();
    const int end = edit.position();
    edit.setPosition(partialWordStart());
    edit.setPosition(end, QTextCursor::KeepAnchor);
    edit.insertText(candidate);
    setTextCursor(edit);
}

} // namespace velmora
