// The exact text view: what Copy puts on the clipboard is the text it shows, character for
// character, line breaks of every kind included, whether all of it or a part is selected; once
// the text is changed by typing, the selection is copied as the editor's raw text.
#include "support/qstring_printer.h"
#include "widgets/exact_text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

const QString nbsp(QChar(0x00A0));
const QString lineSeparator(QChar(0x2028));
const QString paragraphSeparator(QChar(0x2029));

QString copied(ExactTextView &view)
{
    QApplication::clipboard()->clear();
    view.copy();
    return QApplication::clipboard()->text();
}

TEST(ExactTextView, CopiesTheTextItShowsExactly)
{
    struct Case {
        const char *name;
        QString text;
    };
    const Case cases[] = {
        {"no-break space", "DEFAULT 'x" + nbsp + "y'"},
        {"line separator", "DEFAULT 'x" + lineSeparator + "y'"},
        {"paragraph separator", "DEFAULT 'x" + paragraphSeparator + "y'"},
        {"tab", QStringLiteral("COMMENT 't\tu'")},
        {"carriage return and line feed", QStringLiteral("CREATE TABLE t (\r\n  a INT\r\n)")},
        {"lone carriage return", QStringLiteral("a\rb")},
        {"a frame marker of the document", "a" + QString(QChar(0xFDD0)) + "b" + QString(QChar(0xFDD1)) + "c"},
        {"all of them, and a final line break",
         "CREATE TABLE `t` (\n  `c` varchar(10) DEFAULT 'x" + nbsp + "y" + lineSeparator + "z' COMMENT 'a" + nbsp
             + "b',\r\n  `d` text DEFAULT 'p" + paragraphSeparator + "q\tr'\n)\n"},
    };
    ExactTextView view;
    view.setReadOnly(true);
    view.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view.setExactText(c.text);
        EXPECT_EQ(view.exactText(), c.text);
        view.selectAll();
        EXPECT_EQ(copied(view), c.text);
    }
}

TEST(ExactTextView, APartIsCopiedAsItStandsInTheText)
{
    // Breaks of three kinds, each a block of its own in the view.
    const QString text = "ab" + nbsp + "c\r\nde" + paragraphSeparator + "f" + lineSeparator + "g\rh";
    ExactTextView view;
    view.setReadOnly(true);
    view.setExactText(text);
    struct Case {
        const char *name;
        int from; // positions in the view's document
        int to;
        QString expected;
    };
    const Case cases[] = {
        {"within a line", 1, 4, "b" + nbsp + "c"},
        {"across CR LF", 3, 7, QStringLiteral("c\r\nde")},
        {"across U+2029", 6, 9, "e" + paragraphSeparator + "f"},
        {"across a lone CR", 10, 13, QString("g\rh")},
        {"from a line's start to the end", 5, 13, "de" + paragraphSeparator + "f" + lineSeparator + "g\rh"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTextCursor cursor(view.document());
        cursor.setPosition(c.from);
        cursor.setPosition(c.to, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        EXPECT_EQ(copied(view), c.expected);
    }
}

// A view laid out after its text was put in (a document margin, a wider frame) still copies the
// text exactly; a change of the text itself, of as many characters, does not copy what it replaced.
TEST(ExactTextView, AChangeOfFormatAloneKeepsTheTextExact)
{
    const QString text = "a" + nbsp + "b" + lineSeparator + "c" + paragraphSeparator + "d\r\ne";
    ExactTextView view;
    view.setReadOnly(true);
    view.setExactText(text);
    view.document()->setDocumentMargin(8);
    view.selectAll();
    EXPECT_EQ(copied(view), text);

    QTextCursor cursor(view.document());
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    cursor.insertText(QStringLiteral("z"));
    view.selectAll();
    EXPECT_EQ(copied(view), "z" + nbsp + "b" + lineSeparator + "c\nd\ne");
}

TEST(ExactTextView, AfterTypingTheCharactersAreStillKept)
{
    ExactTextView view;
    view.setExactText(QStringLiteral("a\r\nb"));
    view.moveCursor(QTextCursor::End);
    view.insertPlainText("c" + nbsp + "d" + lineSeparator + "e\tf");
    view.selectAll();
    EXPECT_EQ(copied(view), "a\nbc" + nbsp + "d" + lineSeparator + "e\tf");
}

} // namespace
