// Sheets: a confirmation is window-modal over its parent, shows its texts as plain text, answers
// Return and Escape with its safe button and names the button chosen once; a sheet bound to a
// flag is built once while the flag holds, and however it closes the flag ends up off and the
// closing runs once.
#include "support/qstring_printer.h"
#include "widgets/sheet.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace velmora;

namespace {

// Sends pending deferred deletions explicitly before processing other events, so that a sheet or
// box that called deleteLater on closing is really gone when a QPointer to it is checked
// afterwards.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

TEST(Sheet, AConfirmationNamesTheButtonChosenOnceAndGoes)
{
    // Each case closes the box one way; chosen is the index into the buttons list that the
    // callback must receive, or -1 when the box is closed without any button.
    struct Case {
        const char *name;
        std::function<void(QMessageBox *)> answer;
        int chosen;
    };
    // Builds an answer that finds a button by the objectName set in the confirmation's spec and
    // clicks it.
    const auto click = [](const char *objectName) {
        return [objectName](QMessageBox *box) { box->findChild<QPushButton *>(QLatin1String(objectName))->click(); };
    };
    const Case cases[] = {
        {"the destructive button", click("goButton"), 0},
        {"the safe button", click("stayButton"), 1},
        {"Return", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); }, 1},
        {"Escape", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }, 1},
        {"closing the window", [](QMessageBox *box) { box->close(); }, -1},
    };
    QWidget window;
    window.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> answers;
        // The spec puts markup in both texts so the plain-text checks below mean something;
        // defaultButton 1 is the index of Stay, which must also become the escape button.
        QPointer<QMessageBox> box = openConfirmation(
            &window,
            {.objectName = "question",
             .title = QStringLiteral("Go?"),
             .text = QStringLiteral("Go to <b>shop</b>?"),
             .informativeText = QStringLiteral("DROP TABLE <i>t</i>"),
             .buttons = {{.text = QStringLiteral("Go"),
                          .role = QMessageBox::DestructiveRole,
                          .objectName = "goButton",
                          .destructive = true},
                         {.text = QStringLiteral("Stay"), .role = QMessageBox::RejectRole, .objectName = "stayButton"}},
             .defaultButton = 1},
            &window, [&](int chosen) { answers.push_back(chosen); });
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), "question");
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->parentWidget(), &window);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // qt_msgbox_informativelabel is the object name QMessageBox gives the label that holds the
        // informative text.
        auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(informative, nullptr);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        auto *stay = box->findChild<QPushButton *>(QStringLiteral("stayButton"));
        EXPECT_EQ(box->defaultButton(), stay);
        EXPECT_EQ(box->escapeButton(), stay);

        // answers collects every callback call, so comparing it with a single value shows the
        // choice is reported exactly once.
        c.answer(box);
        EXPECT_EQ(answers, std::vector<int>{c.chosen});
        settle();
        EXPECT_FALSE(box) << "the confirmation deletes itself";
    }
}

TEST(Sheet, ABoundSheetFollowsItsFlagAndClearsItOnClosing)
{
    struct Case {
        const char *name;
        std::function<void(QDialog *, bool &flag, BoundSheet &)> close;
        int clears; // how often the sheet itself turns the flag off
    };
    // In the first two cases the sheet closes itself and must turn the flag off through the
    // setter; in the last the flag is turned off from outside, so sync closes the sheet without
    // calling the setter.
    const Case cases[] = {
        {"its own reject", [](QDialog *d, bool &, BoundSheet &) { d->reject(); }, 1},
        {"Escape", [](QDialog *d, bool &, BoundSheet &) { QTest::keyClick(d, Qt::Key_Escape); }, 1},
        {"the flag turned off",
         [](QDialog *, bool &flag, BoundSheet &b) {
             flag = false;
             b.sync();
         },
         0},
    };
    QWidget window;
    window.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool flag = false;
        int sets = 0, builds = 0, closings = 0;
        // The setter counts its calls so the test can tell a flag cleared by the sheet from one
        // cleared by the caller; the builder counts how often a dialog is made.
        auto *bound = new BoundSheet(
            &window,
            Binding<bool>([&] { return flag; },
                          [&](bool on) {
                              ++sets;
                              flag = on;
                          }),
            [&]() -> QDialog * {
                ++builds;
                return new QDialog(&window);
            },
            [&] { ++closings; });
        bound->sync();
        EXPECT_EQ(bound->sheet(), nullptr) << "nothing while the flag is off";

        flag = true;
        // Two syncs while the flag is on must reuse the open sheet rather than build a second one.
        bound->sync();
        bound->sync();
        EXPECT_EQ(builds, 1);
        QPointer<QDialog> sheet = bound->sheet();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

        c.close(sheet, flag, *bound);
        EXPECT_FALSE(flag);
        EXPECT_EQ(sets, c.clears);
        EXPECT_EQ(closings, 1);
        EXPECT_EQ(bound->sheet(), nullptr);
        settle();
        EXPECT_FALSE(sheet) << "the sheet is deleted once closed";
        // Deleted here so that no binding from an earlier case is left on the window while the
        // next case runs.
        delete bound;
    }
}

} // namespace
