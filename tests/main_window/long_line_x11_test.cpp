// The SQL editor on long lines where only X11 shows it (ctest runs these under a scratch Xvfb on
// the xcb platform): a drag and drop within the editor, X11's own keys and the selection clipboard,
// each measured against a plain QPlainTextEdit holding the same lines whole.
#include "long_line_fixture.h"

#include <QClipboard>
#include <QDrag>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>

using namespace velmora;

namespace {

using velmora::test::extendedInsert;
using velmora::test::LongLineTest;
using velmora::test::sameText;

class LongLineX11Test : public LongLineTest {
protected:
    void SetUp() override
    {
        // Run by ctest under Xvfb with QT_QPA_PLATFORM=xcb; never discovered on the offscreen platform.
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb")) << "run through ctest, on an X server";
    }

    QPlainTextEdit &plain()
    {
        if (!plain_) {
            plain_ = std::make_unique<QPlainTextEdit>();
            plain_->resize(editor()->size());
            plain_->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(plain_.get()));
        }
        return *plain_;
    }

    // The document position of a position of the text, in either editor.
    int at(QPlainTextEdit &edit, qsizetype textPosition)
    {
        return &edit == &plain() ? int(textPosition) : documentPosition(textPosition);
    }

    static void select(QPlainTextEdit &edit, int anchor, int position)
    {
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
    }

    // Where the character at `position` is drawn, in the viewport; the view scrolled to show it in
    // its middle (so that a long selection may start above the window), the selection left as it
    // is.
    static QPoint pointAt(QPlainTextEdit &edit, int position)
    {
        const QTextCursor selection = edit.textCursor();
        QTextCursor cursor(edit.document());
        cursor.setPosition(position);
        edit.setTextCursor(cursor);
        edit.centerCursor();
        const int scrolled = edit.verticalScrollBar()->value();
        edit.setTextCursor(selection);
        edit.verticalScrollBar()->setValue(scrolled);
        return edit.cursorRect(cursor).center() + QPoint(2, 0);
    }

    // Drags the selection with the mouse, from the character at `grab` to the place before
    // `drop`, through X11's drag and drop.
    static void drag(QPlainTextEdit &edit, int grab, int drop)
    {
        QWidget *viewport = edit.viewport();
        const QPoint from = pointAt(edit, grab);
        // The drop place must be on screen while the grabbed character still is.
        QTextCursor target(edit.document());
        target.setPosition(drop);
        const QPoint to = edit.cursorRect(target).center();
        ASSERT_TRUE(viewport->rect().contains(to)) << "the drop place is off screen";
        // Through the window, as the window system delivers the mouse: the drag follows it.
        QWindow *window = edit.window()->windowHandle();
        const auto inWindow = [&](QPoint point) { return viewport->mapTo(edit.window(), point); };
        // QDrag::exec runs an event loop of its own until the button is released, and the press and
        // the move may take any time to handle. A timer started once the press has been handled
        // looks for the drag (a new QDrag of the editor, whichever part of it starts drags) each
        // time it fires and drops only once the drag runs, so nothing waits for a fixed time.
        QList<QPointer<QDrag>> earlier;
        for (QDrag *old : edit.findChildren<QDrag *>()) earlier.append(old);
        const auto running = [&] {
            const QList<QDrag *> drags = edit.findChildren<QDrag *>();
            return std::any_of(drags.begin(), drags.end(), [&](QDrag *drag) { return !earlier.contains(drag); });
        };
        bool dropped = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!running()) return;
            poll.stop();
            QTest::mouseMove(window, inWindow(to));
            QTest::mouseMove(window, inWindow(to + QPoint(1, 0)));
            QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(to));
            dropped = true;
        });
        QTest::mousePress(window, Qt::LeftButton, {}, inWindow(from));
        poll.start();
        QTest::mouseMove(window, inWindow(from + QPoint(QApplication::startDragDistance() * 3, 0)));
        // The drag has ended by now unless it never started (the press missed the selection, say):
        // the bound only ends the wait for a drag that is not coming.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dropped; }, 30'000)) << "no drag started";
        if (!dropped) {
            poll.stop();
            QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(to));
        }
    }

    std::unique_ptr<QPlainTextEdit> plain_;
};

TEST_F(LongLineX11Test, ADragAndDropMovesTextAcrossCutsAsInAPlainEditor)
{
    const QString line = extendedInsert(12'000);
    const QString text = QStringLiteral("SELECT 1;\n") + line + QStringLiteral("\nSELECT 2;\n");
    struct Case {
        const char *name;
        qsizetype from;
        qsizetype to;
        qsizetype grab; // inside the selection
        qsizetype drop; // where it goes
        bool moves = true;
    };
    // Positions of the text, around its cuts (the first at about 1,034).
    const Case cases[] = {
        {"100 characters across a cut, a few rows on", 990, 1'090, 1'080, 1'250},
        {"1,500 characters across a cut, its start above the window", 400, 1'900, 1'880, 2'050},
        {"back along the line, over a cut", 1'990, 2'200, 2'010, 1'900},
        {"from the line's end into the next line", 10 + line.size() - 20, 10 + line.size() - 15, 10 + line.size() - 17,
         text.indexOf(QStringLiteral("SELECT 2")) + 3},
        {"within the selection: nothing moves", 1'000, 1'100, 1'020, 1'050, false},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loadThroughTabSwitch(text);
        plain().setPlainText(text);
        for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(editor()), &plain()}) {
            // Only the window dragged in is on screen, so that the drop is never the other's.
            plain().setVisible(edit == &plain());
            if (edit == &plain()) {
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain()));
            }
            select(*edit, at(*edit, c.from), at(*edit, c.to));
            drag(*edit, at(*edit, c.grab), at(*edit, c.drop));
        }
        const QString moved = plain().toPlainText();
        expectWellCut(moved);
        EXPECT_EQ(moved != text, c.moves);
        // One undo step, and the caret where the plain editor puts it after the undo and the redo.
        for (const QKeySequence::StandardKey key : {QKeySequence::Undo, QKeySequence::Redo}) {
            QTest::keySequence(editor(), key);
            QTest::keySequence(&plain(), key);
            expectWellCut(key == QKeySequence::Undo ? text : moved);
            EXPECT_EQ(textPosition(editor()->textCursor().position()), plain().textCursor().position());
        }
        if (HasFailure()) return;
    }
}

TEST_F(LongLineX11Test, CtrlKDeletesToTheEndOfTheLineNotOfTheSegment)
{
    const QString line = extendedInsert(5'000);
    const QString text = QStringLiteral("SELECT 1;\n") + line + QStringLiteral("\nSELECT 2;");
    const qsizetype lineStart = 10;
    const qsizetype lineEnd = lineStart + line.size();
    editor();
    loadThroughTabSwitch(text);
    const qsizetype cut = cuts().at(1);
    for (const qsizetype from : {lineStart + 100, cut, cut - 1, lineEnd - 1, lineEnd}) {
        SCOPED_TRACE(from);
        loadThroughTabSwitch(text);
        plain().setPlainText(text);
        for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(editor()), &plain()}) {
            select(*edit, at(*edit, from), at(*edit, from));
            QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
        }
        expectWellCut(plain().toPlainText());
        editor()->undo();
        expectWellCut(text);
    }
}

TEST_F(LongLineX11Test, TheSelectionClipboardHoldsWhatWasSelected)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());
    const QString line = QStringLiteral("SELECT '") + QString(6'000, u'q') + QStringLiteral("' AS a");
    editor();
    loadThroughTabSwitch(line);
    const qsizetype cut = cuts().at(1);

    // Selected with the keys across a cut.
    placeCaret(documentPosition(cut - 3));
    for (int i = 0; i < 6; ++i) QTest::keyClick(editor(), Qt::Key_Right, Qt::ShiftModifier);
    // Typed over before anyone read it, the selection clipboard keeps what was selected.
    QTest::keyClick(editor(), Qt::Key_X);
    EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("qqqqqq"));

    // A whole word across the cut with a double click; the selection clipboard has all of it.
    loadThroughTabSwitch(line);
    select(*editor(), documentPosition(cut), documentPosition(cut));
    const QPoint point = pointAt(*editor(), documentPosition(cut) + 1);
    QTest::mouseClick(editor()->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(editor()->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(editor()->viewport(), Qt::LeftButton, {}, point);
    EXPECT_TRUE(sameText(clipboard->text(QClipboard::Selection), QString(6'000, u'q')));
    EXPECT_TRUE(sameText(view->selectedSQL(), QString(6'000, u'q')));
}

} // namespace
