// The settings window: what it shows for the stored preferences, and what each control stores.
#include "app/settings_stepper.h"
#include "app/settings_view.h"
#include "app/whole_number_field.h"
#include "app_test_support.h"
#include "model/preferences.h"
#include "model/settings_store.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace velmora;

namespace {

// The keys the window's controls write. The empty-store test expects none of these to exist after
// the window is opened, each page is visited and the window is closed.
const char *const nineKeys[] = {
    "preferences.editorFontSize",  "preferences.uppercaseKeywords", "preferences.showLineNumbers",
    "preferences.tabWidth",        "preferences.defaultRowLimit",   "preferences.resultRowHeight",
    "preferences.resultColumnWidth", "preferences.alternatingRows", "preferences.autoExpandTables",
};

// Number formats are the user's: these tests pick one that groups thousands with commas.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    // Restores the captured default, so tests that run later in the same process do not keep the
    // comma-grouping locale.
    ~LocaleScope() { QLocale::setDefault(previous_); }

private:
    // This member is built before the constructor body runs, so it captures the default locale as
    // it was before setDefault replaces it.
    QLocale previous_;
};

// Each test gets its own scratch settings and a United States English locale. The members are
// destroyed in reverse order, so the locale is restored first, while the scratch settings still
// exist.
class Settings : public ::testing::Test {
protected:
    // Expectations are used rather than assertions here because gtest's ASSERT macros can only
    // appear in functions returning void. A window that is never exposed is therefore recorded as
    // a failure, and the test still gets the view back.
    std::unique_ptr<VelmoraSettingsView> open()
    {
        auto view = std::make_unique<VelmoraSettingsView>();
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // Looks a control up by object name. When it is absent, a failure naming it is recorded and
    // nullptr is still returned.
    template <typename T>
    static T *control(const VelmoraSettingsView &view, const char *name)
    {
        T *found = view.findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    test::ScratchSettings settings;
    LocaleScope locale{QLocale(QLocale::English, QLocale::UnitedStates)};
};

// True for any valid stored value, whatever that value is. A written default therefore counts as
// stored, which is what the empty-store test needs to rule out.
bool stored(const char *key)
{
    return SettingsStore::value(QLatin1String(key)).isValid();
}

} // namespace

// Minimum size equal to maximum size is what makes the window fixed. Titles are gathered in tab
// order, every tab must carry an icon, and the first page must be the one selected.
TEST_F(Settings, WindowIsFixedWithFourPagesInOrder)
{
    auto view = open();
    EXPECT_EQ(view->size(), QSize(620, 390));
    EXPECT_EQ(view->minimumSize(), view->maximumSize());
    QStringList titles;
    for (int i = 0; i < view->tabs()->count(); ++i) {
        titles << view->tabs()->tabText(i);
        EXPECT_FALSE(view->tabs()->tabIcon(i).isNull());
    }
    EXPECT_EQ(titles, QStringList({"SQL Editor", "Query Execution", "Result Grid", "General"}));
    EXPECT_EQ(view->tabs()->currentIndex(), 0);
    // Light whatever the desktop uses.
    EXPECT_GT(view->palette().color(QPalette::Window).lightness(), 200);
}

// Showing defaults must not store them: each control displays its fallback while the store stays
// empty.
TEST_F(Settings, AnEmptyStoreShowsTheDefaultsAndGetsNothingWritten)
{
    auto view = open();
    EXPECT_EQ(control<SettingsStepper>(*view, "editorFontSize")->caption(), "13 pt");
    EXPECT_EQ(control<QComboBox>(*view, "tabWidth")->currentText(), "4 spaces");
    EXPECT_TRUE(control<QCheckBox>(*view, "uppercaseKeywords")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(*view, "showLineNumbers")->isChecked());
    EXPECT_EQ(control<WholeNumberField>(*view, "defaultRowLimit")->text(), "500");
    EXPECT_EQ(control<SettingsStepper>(*view, "defaultRowLimitStepper")->value(), 500);
    EXPECT_EQ(control<SettingsStepper>(*view, "resultRowHeight")->caption(), "24 px");
    EXPECT_EQ(control<SettingsStepper>(*view, "resultColumnWidth")->caption(), "170 px");
    EXPECT_TRUE(control<QCheckBox>(*view, "alternatingRows")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(*view, "autoExpandTables")->isChecked());

    // Visiting each page and processing events lets any control that reacts to being shown or to a
    // page change write before the check.
    for (int i = 0; i < view->tabs()->count(); ++i) {
        view->tabs()->setCurrentIndex(i);
        QApplication::processEvents();
    }
    view->close();
    QApplication::processEvents();
    for (const char *key : nineKeys) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(stored(key));
    }
    EXPECT_FALSE(stored("preferences.appearance"));
}

TEST_F(Settings, StepperStepsAndStopsAtItsRangeEnds)
{
    // Fallback is the value shown for an empty store. The row-limit stepper has no unit, so its
    // caption is not checked.
    struct Case {
        const char *name;
        const char *key;
        double fallback, minimum, maximum, step;
        const char *unit;
    };
    const Case cases[] = {
        {"editorFontSize", "preferences.editorFontSize", 13, 10, 24, 1, "pt"},
        {"resultRowHeight", "preferences.resultRowHeight", 24, 18, 40, 1, "px"},
        {"resultColumnWidth", "preferences.resultColumnWidth", 170, 80, 400, 10, "px"},
        {"defaultRowLimitStepper", "preferences.defaultRowLimit", 500, 50, 100000, 50, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A scratch store per case, because each case expects its first click to start from the
        // fallback and not from an earlier case's writes.
        test::ScratchSettings scratch;
        auto view = open();
        auto *stepper = control<SettingsStepper>(*view, c.name);
        ASSERT_NE(stepper, nullptr);
        EXPECT_EQ(stepper->minimum(), c.minimum);
        EXPECT_EQ(stepper->maximum(), c.maximum);
        EXPECT_EQ(stepper->step(), c.step);

        // One step up through the arrow itself: stored at once, as a number.
        auto arrows = stepper->findChildren<QToolButton *>();
        ASSERT_EQ(arrows.size(), 2);
        // The two arrow buttons are told apart by arrowType, not by their order among the
        // children.
        QToolButton *up = arrows[0]->arrowType() == Qt::UpArrow ? arrows[0] : arrows[1];
        QTest::mouseClick(up, Qt::LeftButton);
        // For example, resultColumnWidth goes 170 + 10 = 180. That is stored as a number, written
        // to disk as "180" and captioned "180 px".
        const double expected = c.fallback + c.step;
        EXPECT_EQ(stepper->value(), expected);
        EXPECT_EQ(SettingsStore::value(QLatin1String(c.key)).toDouble(), expected);
        // diskText waits for the settings queue to go idle before reading the file, so this
        // compares what actually reached disk.
        EXPECT_EQ(test::diskText(QLatin1String(c.key)), QString::number(expected));
        if (c.unit) {
            EXPECT_EQ(stepper->caption(), QStringLiteral("%1 %2").arg(expected).arg(QLatin1String(c.unit)));
        }

        // A few steps past each end; every step writes the settings file, so long ranges start
        // near their end.
        stepper->setValue(std::max(c.minimum, c.maximum - 3 * c.step));
        // Starting three steps below the maximum, five steps must stop there. editorFontSize goes
        // 21 → 24, and defaultRowLimitStepper goes 99850 → 100000. The std::max covers ranges
        // shorter than three steps.
        for (int i = 0; i < 5; ++i) stepper->stepUp();
        EXPECT_EQ(stepper->value(), c.maximum);
        EXPECT_FALSE(stepper->canStepUp());
        EXPECT_EQ(SettingsStore::value(QLatin1String(c.key)).toDouble(), c.maximum);
        // The same check at the lower end, this time through the Down key. resultRowHeight goes 21
        // → 18.
        stepper->setValue(std::min(c.maximum, c.minimum + 3 * c.step));
        for (int i = 0; i < 5; ++i) QTest::keyClick(stepper, Qt::Key_Down);
        EXPECT_EQ(stepper->value(), c.minimum);
        EXPECT_FALSE(stepper->canStepDown());
        EXPECT_EQ(SettingsStore::value(QLatin1String(c.key)).toDouble(), c.minimum);
    }
}

TEST_F(Settings, StoredValuesFromOutsideAreShownAsTheyAre)
{
    struct Case {
        const char *name;
        const char *raw;
        QString caption;
        double afterStepUp;
    };
    // The caption truncates toward zero and does not clamp. Stepping up from below the range lands
    // on the minimum, and from above it stays put. For example, "13.6" is captioned "13 pt" and
    // steps to 14.6. "-0.5" is captioned "0 pt" and steps to 10. "1e300" gives an empty caption.
    // "big" falls back to 13.
    const Case cases[] = {
        {"between steps", "13.6", "13 pt", 14.6},
        {"below the range", "4", "4 pt", 10},
        {"above the range", "30", "30 pt", 30},
        {"negative fraction", "-0.5", "0 pt", 10},
        {"beyond a 64-bit integer", "1e300", "", 1e300},
        {"not a number", "big", "13 pt", 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        // Written as text, not as a number, the way an outside edit of the file would leave it.
        SettingsStore::setValue(QStringLiteral("preferences.editorFontSize"), QString::fromLatin1(c.raw));
        auto view = open();
        auto *stepper = control<SettingsStepper>(*view, "editorFontSize");
        EXPECT_EQ(stepper->caption(), c.caption);
        stepper->stepUp();
        // A double comparison within a few ulps, since 13.6 + 1 need not be exactly 14.6 in
        // binary.
        EXPECT_DOUBLE_EQ(stepper->value(), c.afterStepUp);
    }
}

// All four boxes start checked on an empty store. The first click must write "false" at once, and
// the second must write "true".
TEST_F(Settings, TogglesStoreEachChange)
{
    const std::pair<const char *, const char *> toggles[] = {
        {"uppercaseKeywords", "preferences.uppercaseKeywords"},
        {"showLineNumbers", "preferences.showLineNumbers"},
        {"alternatingRows", "preferences.alternatingRows"},
        {"autoExpandTables", "preferences.autoExpandTables"},
    };
    auto view = open();
    for (const auto &[name, key] : toggles) {
        SCOPED_TRACE(name);
        auto *box = control<QCheckBox>(*view, name);
        box->click();
        EXPECT_EQ(test::diskText(QLatin1String(key)), "false");
        // Reading with a fallback of true must still give false, so the stored value wins over the
        // fallback.
        EXPECT_FALSE(boolPreference(QLatin1String(key), true));
        box->click();
        EXPECT_EQ(test::diskText(QLatin1String(key)), "true");
    }
    EXPECT_EQ(control<QCheckBox>(*view, "uppercaseKeywords")->text(), "Automatically uppercase SQL keywords");
    EXPECT_EQ(control<QCheckBox>(*view, "showLineNumbers")->text(), "Show line numbers");
    EXPECT_EQ(control<QCheckBox>(*view, "alternatingRows")->text(), "Alternating row colours");
    EXPECT_EQ(control<QCheckBox>(*view, "autoExpandTables")->text(), "Automatically expand table folders");
}

TEST_F(Settings, TabWidthPickerOffersTwoFourAndEight)
{
    {
        auto view = open();
        auto *picker = control<QComboBox>(*view, "tabWidth");
        QStringList items;
        for (int i = 0; i < picker->count(); ++i) items << picker->itemText(i);
        EXPECT_EQ(items, QStringList({"2 spaces", "4 spaces", "8 spaces"}));
        picker->setFocus();
        // Down from the default "4 spaces" selects "8 spaces", which is stored as the plain number
        // 8.
        QTest::keyClick(picker, Qt::Key_Down);
        EXPECT_EQ(picker->currentText(), "8 spaces");
        EXPECT_EQ(test::diskText("preferences.tabWidth"), "8");
        EXPECT_EQ(preference(PreferenceKeys::tabWidth), 8);
    }
    // Reopened, it shows what was stored; a width none of the choices names selects nothing.
    {
        auto view = open();
        EXPECT_EQ(control<QComboBox>(*view, "tabWidth")->currentText(), "8 spaces");
    }
    // A width set from outside. Opening the window with it must select no item and leave the 3 on
    // disk untouched.
    SettingsStore::setValue(QStringLiteral("preferences.tabWidth"), 3);
    {
        auto view = open();
        EXPECT_EQ(control<QComboBox>(*view, "tabWidth")->currentIndex(), -1);
    }
    EXPECT_EQ(test::diskText("preferences.tabWidth"), "3");
}

TEST_F(Settings, RowLimitFieldStoresAnyWholeNumberAsTyped)
{
    struct Case {
        const char *name;
        const char *typed;
        std::optional<QString> stored; // none: nothing is written
        QString shown;
    };
    // "stored" is the disk text after Return, with nullopt meaning no line at all. "shown" is the
    // field after Return, grouped for the en_US locale. Typing the default writes nothing. A value
    // beyond the stepper's 100000 is still stored. Rejected input such as "12.5" puts the field
    // back to "500".
    const Case cases[] = {
        {"plain", "1000", "1000", "1,000"},
        {"grouped", "25,000", "25000", "25,000"},
        {"zero", "0", "0", "0"},
        {"negative", "-20", "-20", "-20"},
        {"above the stepper's range", "1000000", "1000000", "1,000,000"},
        {"the default again", "500", std::nullopt, "500"},
        {"surrounding spaces", "  750 ", "750", "750"},
        {"not a number", "lots", std::nullopt, "500"},
        {"a fraction", "12.5", std::nullopt, "500"},
        {"empty", "", std::nullopt, "500"},
        {"beyond a 64-bit integer", "99999999999999999999", std::nullopt, "500"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        auto view = open();
        // The Query Execution page is made current so the field is on a shown page and can take
        // focus and keys.
        view->tabs()->setCurrentIndex(1);
        auto *field = control<WholeNumberField>(*view, "defaultRowLimit");
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        // keyClicks with an empty string types nothing, so Backspace clears the selected text and
        // the field is left empty.
        if (!*c.typed) QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(test::diskText("preferences.defaultRowLimit"), c.stored);
        EXPECT_EQ(field->text(), c.shown);
    }
}

// A stepper step from 500 to 550 must reach both the field and the disk.
TEST_F(Settings, RowLimitFieldAndStepperMoveTogether)
{
    auto view = open();
    view->tabs()->setCurrentIndex(1);
    auto *field = control<WholeNumberField>(*view, "defaultRowLimit");
    auto *stepper = control<SettingsStepper>(*view, "defaultRowLimitStepper");

    stepper->stepUp();
    EXPECT_EQ(field->text(), "550");
    EXPECT_EQ(test::diskText("preferences.defaultRowLimit"), "550");

    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "99,990");
    QTest::keyClick(field, Qt::Key_Return);
    // After the typed 99990, the first step up would give 100040, which is clamped to 100000. The
    // second step leaves 100000, shown as "100,000".
    EXPECT_EQ(stepper->value(), 99990);
    stepper->stepUp();
    stepper->stepUp();
    EXPECT_EQ(field->text(), "100,000");
    EXPECT_EQ(test::diskText("preferences.defaultRowLimit"), "100000");

    // A typed 0 is kept; the stepper then starts again from the bottom of its range.
    field->selectAll();
    QTest::keyClicks(field, "0");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(test::diskText("preferences.defaultRowLimit"), "0");
    EXPECT_FALSE(stepper->canStepDown());
    stepper->stepUp();
    EXPECT_EQ(field->text(), "50");
    EXPECT_EQ(test::diskText("preferences.defaultRowLimit"), "50");
}

// No Return is pressed: closing the window alone must store what was typed.
TEST_F(Settings, ClosingWithATypedRowLimitKeepsIt)
{
    auto view = open();
    view->tabs()->setCurrentIndex(1);
    auto *field = control<WholeNumberField>(*view, "defaultRowLimit");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "2500");
    view->close();
    EXPECT_EQ(test::diskText("preferences.defaultRowLimit"), "2500");
}

TEST_F(Settings, QueryExecutionPageTexts)
{
    auto view = open();
    view->tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    auto *help = control<QLabel>(*view, "defaultRowLimitHelp");
    auto *examples = control<QLabel>(*view, "rowLimitExamples");
    EXPECT_EQ(help->text(), "Controls the number of rows retrieved when opening a table from the schema navigator.");
    EXPECT_EQ(examples->text(), "500 rows: Faster browsing and lower memory usage.\n"
                                "5,000 rows: Useful for larger datasets.\n"
                                "50,000 rows: May take longer to retrieve.");
    // The help text starts 190 in from the edge where the examples start.
    EXPECT_EQ(help->contentsMargins().left(), 190);
    // Both positions are mapped into the view's coordinates, because the two labels need not share
    // a parent.
    EXPECT_EQ(help->mapTo(view.get(), QPoint(0, 0)).x(), examples->mapTo(view.get(), QPoint(0, 0)).x());
}

// Largest double below 2^63 is 2^63 − 1024, which fits in a signed 64-bit integer. 2^63 itself
// does not fit and gives empty text. -2^63 fits exactly. Infinity and NaN give empty text too.
TEST(SettingsStepperCaption, TruncatesTowardZeroAndGivesUpBeyondAWholeNumber)
{
    struct Case {
        const char *name;
        double value;
        QString text;
    };
    const Case cases[] = {
        {"whole", 24, "24"},
        {"fraction", 13.99, "13"},
        {"negative fraction", -2.7, "-2"},
        {"largest below 2^63", 9223372036854774784.0, "9223372036854774784"},
        {"2^63", 9223372036854775808.0, ""},
        {"-2^63", -9223372036854775808.0, "-9223372036854775808"},
        {"infinite", std::numeric_limits<double>::infinity(), ""},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(truncatedWholeNumber(c.value), c.text);
    }
}

TEST_F(Settings, AChangeThatCannotBeWrittenSaysSoUntilOneIs)
{
    auto view = open();
    auto *lineNumbers = control<QCheckBox>(*view, "showLineNumbers");
    ASSERT_NE(lineNumbers, nullptr);
    EXPECT_FALSE(view->writeError()->isVisible());

    // The file path blockWrites returns is the one the error message must name.
    const QString file = settings.blockWrites();
    lineNumbers->click();
    test::settleSettings();
    EXPECT_TRUE(view->writeError()->isVisible());
    EXPECT_EQ(view->writeError()->text(), QStringLiteral("Settings not saved: %1 cannot be written").arg(file));

    settings.unblockWrites();
    // With writes allowed again, the next change must hide the message and store the key. Which
    // value gets stored does not matter to the stored() check.
    lineNumbers->click();
    test::settleSettings();
    EXPECT_FALSE(view->writeError()->isVisible());
    EXPECT_TRUE(stored("preferences.showLineNumbers"));
}
