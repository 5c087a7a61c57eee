#pragma once

// The main view with its SQL editor on screen, and the editing steps the editor tests share.
#include "main_view_fixture.h"

#include "main_window/sql_editor_pane.h"
#include "main_window/sql_highlighter.h"
#include "main_window/sql_text_view.h"

#include <QTextBlock>
#include <QTextLayout>

#include <functional>

namespace velmora::test {

class TextViewTest : public MainViewTest {
protected:
    SQLTextView *editor()
    {
        if (!view) {
            showView();
            showSqlWorkspace();
            // Starts from an empty editor rather than the start-up statement.
            model->setSql(QString());
        }
        return view->sqlEditor()->textView();
    }

    // Puts the text into the editor as the user would: typed, through the document.
    void type(const QString &text)
    {
        editor()->setFocus();
        editor()->insertPlainText(text);
    }

    void select(int from, int to)
    {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor()->setTextCursor(cursor);
    }

    void placeCaret(int at) { select(at, at); }

    // A key to press in the editor later, as a case of a test says.
    std::function<void()> pressing(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return [this, key, modifiers] { QTest::keyClick(editor(), key, modifiers); };
    }

    // The text as another tab's: the editor takes it in afresh, with a history of its own.
    void loadThroughTabSwitch(const QString &text)
    {
        model->setSql(text);
        const Uuid tab = model->activeQueryID().value();
        model->newQueryTab();
        model->activateQuery(tab);
    }

    // The words painted in the keyword colour, line by line, in order.
    QStringList colouredWords()
    {
        QStringList words;
        for (QTextBlock block = editor()->document()->begin(); block.isValid(); block = block.next())
            for (const QTextLayout::FormatRange &range : block.layout()->formats())
                if (range.format.foreground().color() == SQLHighlighter::keywordColour())
                    words.append(block.text().mid(range.start, range.length));
        return words;
    }
};

} // namespace velmora::test
