#pragma once

// The SQL editor holding long lines in segments: texts that make them, and a fixture that reads
// the document segment by segment and maps the text's positions to the document's.
#include "text_view_fixture.h"

#include "main_window/line_segments.h"

#include <QPlainTextEdit>

#include <functional>
#include <memory>
#include <random>
#include <utility>

namespace velmora::test {

// A dump's extended INSERT: rows of one table on one line.
inline QString extendedInsert(qsizetype length, unsigned seed = 7)
{
    std::mt19937 random(seed);
    QString line = QStringLiteral("INSERT INTO `orders` VALUES ");
    for (int id = 1; line.size() < length; ++id) {
        if (id > 1) line += u',';
        line += QStringLiteral("(%1,'customer %2',%3.%4,'2024-05-0%5 10:00:00',NULL,'Z\u00fcrich')")
                    .arg(id)
                    .arg(random() % 1000)
                    .arg(random() % 10000)
                    .arg(random() % 100)
                    .arg(1 + random() % 9);
    }
    return line + u';';
}

inline QString repeated(const QString &unit, qsizetype length)
{
    QString text;
    while (text.size() < length) text += unit;
    return text;
}

using Keywords = QList<std::pair<qsizetype, QString>>;

// The keywords of a text with line feeds, each with where it stands.
inline Keywords keywordsOf(const QString &text)
{
    Keywords found;
    qsizetype lineStart = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        for (const auto &[start, length] : SQLHighlighter::keywordRanges(line))
            found.append({lineStart + start, line.mid(start, length).toString()});
        lineStart += line.size() + 1;
    }
    return found;
}

// Two texts alike, or where they first differ; long texts are not printed whole.
inline testing::AssertionResult sameText(const QString &actual, const QString &expected)
{
    if (actual == expected) return testing::AssertionSuccess();
    const qsizetype at =
        std::mismatch(actual.begin(), actual.begin() + std::min(actual.size(), expected.size()), expected.begin()).first
        - actual.begin();
    return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at " << at << ": \""
                                       << qPrintable(actual.mid(at - 20, 40)) << "\" where \""
                                       << qPrintable(expected.mid(at - 20, 40)) << "\" was expected";
}

inline testing::AssertionResult sameKeywords(const Keywords &actual, const Keywords &expected)
{
    if (actual == expected) return testing::AssertionSuccess();
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const auto describe = [](const Keywords &list, qsizetype i) {
        return i < list.size() ? QStringLiteral("%1 at %2").arg(list[i].second).arg(list[i].first)
                               : QStringLiteral("none");
    };
    return testing::AssertionFailure() << actual.size() << " coloured, " << expected.size() << " keywords; keyword "
                                       << at << " is " << qPrintable(describe(actual, at)) << " where "
                                       << qPrintable(describe(expected, at)) << " was expected";
}

class LongLineTest : public TextViewTest {
protected:
    // What the document shows, block by block: the segments of a line joined, lines by line feeds.
    QString shownText()
    {
        QString text;
        const QTextBlock first = editor()->document()->begin();
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            if (block != first && !LineSegments::continuesLine(block)) text += u'\n';
            text += block.text();
        }
        return text;
    }

    // Calls `each(block, where it starts in the text)` for every block, for texts of line feeds.
    void forEachBlock(const std::function<void(const QTextBlock &, qsizetype)> &each)
    {
        qsizetype start = 0;
        for (QTextBlock block = editor()->document()->begin(); block.isValid(); block = block.next()) {
            if (block != editor()->document()->begin() && !LineSegments::continuesLine(block)) ++start;
            each(block, start);
            start += block.length() - 1;
        }
    }

    // Where a position of a text of line feeds stands in the document.
    int documentPosition(qsizetype textPosition)
    {
        int found = -1;
        forEachBlock([&](const QTextBlock &block, qsizetype start) {
            if (found < 0 && textPosition <= start + block.length() - 1)
                found = int(block.position() + textPosition - start);
        });
        return found;
    }

    // Where a position of the document stands in a text of line feeds.
    qsizetype textPosition(int position)
    {
        qsizetype found = -1;
        forEachBlock([&](const QTextBlock &block, qsizetype start) {
            if (found < 0 && position <= block.position() + block.length() - 1)
                found = start + (position - block.position());
        });
        return found;
    }

    // The cuts between segments: where each segment after the first starts, in the text.
    QList<qsizetype> cuts()
    {
        QList<qsizetype> found;
        forEachBlock([&](const QTextBlock &block, qsizetype start) {
            if (LineSegments::continuesLine(block)) found.append(start);
        });
        return found;
    }

    Keywords colouredKeywords()
    {
        while (editor()->hasIdleWork()) QCoreApplication::processEvents();
        Keywords found;
        forEachBlock([&](const QTextBlock &block, qsizetype start) {
            for (const QTextLayout::FormatRange &range : block.layout()->formats())
                if (range.format.foreground().color() == SQLHighlighter::keywordColour())
                    found.append({start + range.start, block.text().mid(range.start, range.length)});
        });
        return found;
    }

    // The edit made `edited` of `text`; undoing it gives back the text, redoing it the edit.
    void expectUndoneAndRedone(const QString &text, const QString &edited)
    {
        expectWellCut(edited);
        editor()->undo();
        expectWellCut(text);
        editor()->redo();
        expectWellCut(edited);
    }

    // The document holds the model's text, in segments none too long, none empty, each cut at a place.
    void expectWellCut(const QString &text)
    {
        EXPECT_TRUE(sameText(model->sql(), text));
        QString lineFeeds = text;
        lineFeeds.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_TRUE(sameText(shownText(), lineFeeds));
        EXPECT_EQ(editor()->lineCount(), lineFeeds.count(u'\n') + 1);
        int bad = 0;
        for (QTextBlock block = editor()->document()->begin(); block.isValid() && bad < 3; block = block.next()) {
            const QString segment = block.text();
            bool fine = segment.size() <= LineSegments::longestSegment;
            if (LineSegments::continuesLine(block)) {
                const QString before = block.previous().text();
                fine = fine && !before.isEmpty() && !segment.isEmpty()
                       && LineSegments::isPlaceToCut(before + segment, before.size());
            }
            if (!fine) {
                ++bad;
                ADD_FAILURE() << "block " << block.blockNumber() << " of " << segment.size()
                              << " characters: " << qPrintable(segment.left(40)) << "…";
            }
        }
    }
};

// The editor beside a plain QPlainTextEdit given the same text, where Qt holds each line whole.
class PlainTwinTest : public LongLineTest {
protected:
    // The same text in a plain editor, where Qt holds each line whole.
    QPlainTextEdit &plain()
    {
        if (!plain_) {
            plain_ = std::make_unique<QPlainTextEdit>();
            plain_->resize(editor()->size());
            plain_->show();
        }
        return *plain_;
    }

    void load(const QString &text)
    {
        loadThroughTabSwitch(text);
        plain().setPlainText(text);
    }

    // The same key pressed in both editors.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(editor(), key, modifiers);
        QTest::keyClick(&plain(), key, modifiers);
    }

    // The same span of the text selected in both editors; a position at a cut is the end of the
    // segment before it, or with `afterCut` the start of the one after it.
    void selectInBoth(qsizetype anchor, qsizetype position, bool afterCut = false)
    {
        const auto at = [&](qsizetype textPosition) {
            const int found = documentPosition(textPosition);
            const QTextBlock next = editor()->document()->findBlock(found).next();
            const bool cut = next.isValid() && next.position() == found + 1 && LineSegments::continuesLine(next);
            return afterCut && cut ? found + 1 : found;
        };
        select(at(anchor), at(position));
        QTextCursor cursor = plain().textCursor();
        cursor.setPosition(int(anchor));
        cursor.setPosition(int(position), QTextCursor::KeepAnchor);
        plain().setTextCursor(cursor);
    }

    // Both editors hold the same text and select the same part of it.
    testing::AssertionResult alike()
    {
        const QString expected = plain().toPlainText();
        if (const testing::AssertionResult same = sameText(model->sql(), expected); !same) return same;
        const QTextCursor ours = editor()->textCursor();
        const QTextCursor theirs = plain().textCursor();
        const qsizetype anchor = textPosition(ours.anchor());
        const qsizetype position = textPosition(ours.position());
        if (anchor == theirs.anchor() && position == theirs.position()) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "selected " << anchor << " to " << position << " (\""
                                           << qPrintable(expected.mid(std::min(anchor, position), 40)) << "…\"), where "
                                           << theirs.anchor() << " to " << theirs.position() << " (\""
                                           << qPrintable(expected.mid(theirs.selectionStart(), 40)) << "…\")";
    }

    // Where to click on the character at `position` of a text, scrolled to show it unless told not to.
    static QPoint characterPoint(QPlainTextEdit &edit, int position, bool scroll = true)
    {
        QTextCursor at(edit.document());
        at.setPosition(position);
        if (scroll) {
            edit.setTextCursor(at);
            edit.ensureCursorVisible();
        }
        const QRect start = edit.cursorRect(at);
        at.setPosition(position + 1);
        const QRect end = edit.cursorRect(at);
        const int right = end.top() == start.top() ? end.left() : start.left() + edit.fontMetrics().averageCharWidth();
        // Nearer its left edge than its right: the place before it, for certain.
        return QPoint(start.left() + (right - start.left()) / 3, start.center().y());
    }

    std::unique_ptr<QPlainTextEdit> plain_;
};

} // namespace velmora::test
