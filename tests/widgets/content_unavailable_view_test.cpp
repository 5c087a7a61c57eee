// The content-unavailable placeholder: only the parts it is given show, its action runs on a
// click (and may remove the placeholder), its texts are never read as markup, and it sits
// centred in the space it is given with long texts wrapped in a readable column.
#include "support/qstring_printer.h"
#include "widgets/content_unavailable_view.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Looks up a child label of the view by object name. A missing one records a non-fatal failure
// that names the part, and the null pointer is still returned to the caller.
QLabel *part(const ContentUnavailableView &view, const char *name)
{
    auto *label = view.findChild<QLabel *>(QLatin1String(name));
    EXPECT_NE(label, nullptr) << name;
    return label;
}

// Resizes the widget, shows it and drains pending events so that layout and visibility are settled
// before any geometry or isVisible is read. isVisible stays false for a widget whose window was
// never shown.
void showAt(QWidget &widget, QSize size)
{
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
}

TEST(ContentUnavailableView, ShowsOnlyThePartsItIsGiven)
{
    // Each case gives the symbol, description and action text passed in, where an empty string
    // means not given. It also says which of those three parts should end up visible. The title is
    // expected in every case.
    struct Case {
        const char *name;
        const char *symbol;
        const char *description;
        const char *action;
        bool symbolShown;
        bool descriptionShown;
        bool actionShown;
    };
    const Case cases[] = {
        {"title alone", "", "", "", false, false, false},
        {"symbol and description", "exclamationmark.triangle", "The server went away.", "", true, true, false},
        {"everything", "tablecells", "The server did not return any columns.", "Retry", true, true, true},
        {"an unknown symbol draws nothing", "no.such.symbol", "", "Retry", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContentUnavailableView view(QString::fromLatin1(c.symbol), QStringLiteral("No Data"),
                                    QString::fromLatin1(c.description));
        // setAction runs even with empty text. The "title alone" case expects the button to stay
        // hidden then.
        view.setAction(QString::fromLatin1(c.action), [] {});
        showAt(view, QSize(400, 300));
        EXPECT_TRUE(part(view, "placeholderTitle")->isVisible());
        EXPECT_EQ(part(view, "placeholderSymbol")->isVisible(), c.symbolShown);
        if (c.symbolShown) {
            // A shown symbol is drawn as a 44 by 44 pixmap.
            EXPECT_EQ(part(view, "placeholderSymbol")->pixmap().size(), QSize(44, 44));
        }
        EXPECT_EQ(part(view, "placeholderDescription")->isVisible(), c.descriptionShown);
        EXPECT_EQ(view.actionButton()->isVisible(), c.actionShown);
        // The button carries this object name whether it is shown or hidden.
        EXPECT_EQ(view.actionButton()->objectName(), "placeholderAction");
    }
}

TEST(ContentUnavailableView, SettersShowAndHideParts)
{
    ContentUnavailableView view(QStringLiteral("tablecells"), QStringLiteral("No Data"));
    showAt(view, QSize(400, 300));
    // The description label exists even when no description was given, so this one pointer is
    // watched while the setters run.
    QLabel *description = part(view, "placeholderDescription");
    EXPECT_FALSE(description->isVisible());

    view.setDescription(QStringLiteral("Nothing yet."));
    EXPECT_TRUE(description->isVisible());
    EXPECT_EQ(view.description(), "Nothing yet.");
    // An empty string hides the label again, the same as leaving the description out of the
    // constructor.
    view.setDescription({});
    EXPECT_FALSE(description->isVisible());

    view.setAction(QStringLiteral("Retry"), [] {});
    EXPECT_TRUE(view.actionButton()->isVisible());
    EXPECT_EQ(view.actionButton()->text(), "Retry");
    view.setAction({}, [] {});
    EXPECT_FALSE(view.actionButton()->isVisible());

    // An unknown symbol name hides the symbol label.
    view.setSymbol(QStringLiteral("no.such.symbol"));
    EXPECT_FALSE(part(view, "placeholderSymbol")->isVisible());
    view.setSymbol(QStringLiteral("exclamationmark.triangle"));
    EXPECT_TRUE(part(view, "placeholderSymbol")->isVisible());
    EXPECT_EQ(view.symbol(), "exclamationmark.triangle");

    view.setTitle(QStringLiteral("Unable to Load Users"));
    EXPECT_EQ(view.title(), "Unable to Load Users");
    EXPECT_EQ(part(view, "placeholderTitle")->text(), "Unable to Load Users");
}

TEST(ContentUnavailableView, ActionRunsOnClickAndOnlyTheLatest)
{
    ContentUnavailableView view(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Unable to Load"));
    int first = 0;
    int second = 0;
    view.setAction(QStringLiteral("Retry"), [&] { ++first; });
    showAt(view, QSize(400, 300));
    QTest::mouseClick(view.actionButton(), Qt::LeftButton);
    EXPECT_EQ(first, 1);

    // Replacing the action drops the earlier callable. The second click bumps only the second
    // counter.
    view.setAction(QStringLiteral("Again"), [&] { ++second; });
    QTest::mouseClick(view.actionButton(), Qt::LeftButton);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(ContentUnavailableView, ActionMayRemoveThePlaceholder)
{
    // A retry that succeeds replaces the placeholder with the content, from inside the action.
    auto *view = new ContentUnavailableView(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Failed"));
    // QPointer clears itself when the view is destroyed. That lets the test observe the deletion
    // without touching the deleted object.
    QPointer<ContentUnavailableView> alive(view);
    int runs = 0;
    // The callable captures the raw pointer and deletes the view while a click on the view's own
    // button is still being handled. The test passes only if the view copes with an action that
    // destroys it.
    view->setAction(QStringLiteral("Retry"), [&runs, view] {
        ++runs;
        delete view;
    });
    showAt(*view, QSize(400, 300));
    // click() delivers the click before returning, so the action has already run by the next line.
    view->actionButton()->click();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(alive.isNull());
}

TEST(ContentUnavailableView, TextsAreShownLiterally)
{
    // Both strings are valid rich text, so a label that read them as markup would show different
    // characters.
    const QString title = QStringLiteral("<b>x</b>");
    const QString description = QStringLiteral("<img src=x> & <i>y</i>");
    ContentUnavailableView view(QStringLiteral("tablecells"), title, description);
    showAt(view, QSize(600, 300));
    struct Case {
        const char *name;
        QString text;
    };
    const Case cases[] = {{"placeholderTitle", title}, {"placeholderDescription", description}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLabel *label = part(view, c.name);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), c.text);
        // Read as markup the text would draw far narrower than its characters.
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(c.text));
    }
}

TEST(ContentUnavailableView, SitsCentredAndWrapsLongTextsInAColumn)
{
    // Eight repeats of the sentence are far too wide for a single line even in a 900-wide view, so
    // the text must wrap.
    const QString longText = QStringLiteral("Lost connection to server during query. ").repeated(8);
    ContentUnavailableView view(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Unable to Load Users"),
                                longText);
    view.setAction(QStringLiteral("Retry"), [] {});
    showAt(view, QSize(900, 700));

    // occupied starts as a null rect. Uniting it with each part's geometry leaves it bounding all
    // four parts after the loop.
    QRect occupied;
    for (QWidget *shown :
         std::initializer_list<QWidget *>{part(view, "placeholderSymbol"), part(view, "placeholderTitle"),
                                          part(view, "placeholderDescription"), view.actionButton()}) {
        SCOPED_TRACE(shown->objectName().toStdString());
        // ASSERT stops at the first hidden part, since a hidden widget's geometry says nothing
        // about where it would sit.
        ASSERT_TRUE(shown->isVisible());
        // Two pixels of slack allow for rounding when an odd width is centred.
        EXPECT_NEAR(shown->geometry().center().x(), view.rect().center().x(), 2);
        occupied |= shown->geometry();
    }
    // Centring is checked on the union, so the stack as a whole must sit at mid-height, not each
    // part on its own.
    EXPECT_NEAR(occupied.center().y(), view.rect().center().y(), 2);

    // The description wraps within a column narrower than the view, and every line of it fits.
    QLabel *description = part(view, "placeholderDescription");
    // 500 is well under the 900-pixel view width, so the description is confined to a narrower
    // column.
    EXPECT_LT(description->width(), 500);
    // A height above two line spacings means the text wrapped onto at least three lines.
    EXPECT_GT(description->height(), 2 * description->fontMetrics().lineSpacing());
    // The qualified call uses QLabel's own heightForWidth to get the height the wrapped text needs
    // at the label's current width. The label must be at least that tall so that no line is cut
    // off.
    EXPECT_GE(description->height(), description->QLabel::heightForWidth(description->width()));
}

} // namespace
