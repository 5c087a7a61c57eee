/*
 * Builds the settings window's four pages from a few shared helpers: settingsPage stacks a heading
 * and a divider over the content, settingsRow pairs a fixed-width label with a control, and rows
 * stacks those rows with no gaps. The toggle and stepper helpers fill a control from its
 * preference first and then connect it, so only the user's changes reach the Store callback. Here
 * that callback is always the window's store(), which passes the value to SettingsQueue and shows
 * or hides the failure line from each write's result. The row limit is the one control built by
 * hand: a WholeNumberField and a SettingsStepper that copy each other's edits.
 */
#include "app/settings_view.h"

#include "app/app_style.h"
#include "app/settings_stepper.h"
#include "app/whole_number_field.h"
#include "model/failure_text.h"
#include "model/preferences.h"
#include "model/settings_queue.h"
#include "widgets/colour_scheme.h"
#include "widgets/dividers.h"
#include "widgets/symbol_icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

namespace velmora {
namespace {

// Turns a key's name, read as Latin-1, into the QString that store() is given.
QString keyName(const char *name)
{
    return QString::fromLatin1(name);
}

// A page: its title, a divider, the content, and the rest of the page left empty.
QWidget *settingsPage(const QString &title, QWidget *content)
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Window);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(18);
    auto *heading = new QLabel(title);
    heading->setFont(appFont(20, QFont::DemiBold));
    layout->addWidget(heading);
    layout->addWidget(divider(Qt::Horizontal, nullptr));
    layout->addWidget(content);
    // The stretch takes the page's spare height, so the content stays under the heading rather
    // than spreading down the page.
    layout->addStretch(1);
    return page;
}

// A row: the label right-aligned in a fixed column, so every page's controls line up.
QWidget *settingsRow(const QString &label, QWidget *content)
{
    auto *row = new QWidget;
    // rows() adds no spacing, so this fixed height alone sets the distance between one row and the
    // next.
    row->setFixedHeight(30);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto *caption = new QLabel(label);
    caption->setFont(appFont(13));
    // Every row's label has the same width, so each control begins at the same distance from the
    // page's left edge (170 plus the 16 spacing).
    caption->setFixedWidth(170);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(caption);
    layout->addWidget(content);
    layout->addStretch(1);
    return row;
}

// Stacks the given rows with zero spacing and no margins; the rows' own fixed heights supply the
// gaps.
QWidget *rows(std::initializer_list<QWidget *> children)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *child : children) layout->addWidget(child);
    return box;
}

using Store = std::function<void(const QString &key, const QVariant &value)>;

// Each control stores its key when the user changes it, never when it is first filled in.
QCheckBox *toggle(const Store &store, const PreferenceKey<bool> &key, const char *objectName, const QString &text)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(QLatin1String(objectName));
    box->setChecked(preference(key));
    // The connection is made after setChecked, so filling the box from the preference stores
    // nothing; the lambda copies the Store and the name, and the box as context ends the
    // connection with the box.
    QObject::connect(box, &QCheckBox::toggled, box, [store, name = keyName(key.name)](bool on) { store(name, on); });
    return box;
}

SettingsStepper *stepper(const Store &store, const PreferenceKey<double> &key, const char *objectName, double minimum,
                         double maximum, double step, const QString &captionFormat, int width)
{
    auto *control = new SettingsStepper(minimum, maximum, step, captionFormat);
    control->setObjectName(QLatin1String(objectName));
    // Filled before connecting; setValue does not report valueEdited anyway, so showing the stored
    // value writes nothing.
    control->setValue(preference(key));
    control->setFixedWidth(width);
    QObject::connect(control, &SettingsStepper::valueEdited, control,
                     [store, name = keyName(key.name)](double value) { store(name, value); });
    return control;
}

} // namespace

VelmoraSettingsView::VelmoraSettingsView(QWidget *parent) : QWidget(parent), tabs_(new QTabWidget(this))
{
    setWindowTitle(tr("Settings"));
    // The window is drawn light whatever the desktop's scheme.
    setPalette(lightPalette());
    setAutoFillBackground(true);
    // The pages are laid out for this one size; the window cannot be resized.
    setFixedSize(620, 390);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    tabs_->setDocumentMode(true);

    // A change that did not reach the disk would be gone at the next launch: say so under the
    // pages until a later change is stored.
    writeError_ = new QLabel(this);
    writeError_->setObjectName(QStringLiteral("settingsWriteError"));
    writeError_->setTextFormat(Qt::PlainText);
    writeError_->setWordWrap(true);
    writeError_->setContentsMargins(26, 0, 26, 10);
    // Only the failure line's text colour changes; the rest of its palette stays the window's
    // light one.
    QPalette red = writeError_->palette();
    red.setColor(QPalette::WindowText, systemRed());
    writeError_->setPalette(red);
    writeError_->hide();
    layout->addWidget(writeError_);

    // Read after setPalette above, so the tab symbols take the light palette's text colour rather
    // than the desktop's.
    const QColor symbolColor = palette().color(QPalette::WindowText);
    // Captures by reference, so it is only used within this constructor.
    const auto addTab = [&](QWidget *page, const char *symbol, const QString &title) {
        tabs_->addTab(page, SymbolIcons::icon(QLatin1String(symbol), symbolColor), title);
    };
    addTab(editorSettings(), "chevron.left.forwardslash.chevron.right", tr("SQL Editor"));
    addTab(executionSettings(), "bolt", tr("Query Execution"));
    addTab(resultSettings(), "tablecells", tr("Result Grid"));
    addTab(generalSettings(), "gearshape", tr("General"));
}

void VelmoraSettingsView::store(const QString &key, const QVariant &value)
{
    // Every reader sees the value at once; the file is written on the settings thread, and the
    // line below says how the last write went.
    SettingsQueue::setValue(key, value, this, [this](const WriteResult &written) {
        // Each write's result replaces the last one's: a failure shows its reason, and a later
        // success clears the text and hides the line again.
        writeError_->setText(written ? QString() : settingsNotSavedText(written));
        writeError_->setVisible(!written);
    });
}

Store VelmoraSettingsView::storer()
{
    // The controls that call it are the window's own children: they never outlive it.
    return [this](const QString &key, const QVariant &value) { store(key, value); };
}

QWidget *VelmoraSettingsView::editorSettings()
{
    auto *tabWidth = new QComboBox;
    tabWidth->setObjectName(QStringLiteral("tabWidth"));
    tabWidth->setFixedWidth(150);
    // The item data are qint64, so findData can match the stored width; the labels read "2
    // spaces", "4 spaces" and "8 spaces".
    for (const qint64 spaces : {2, 4, 8}) tabWidth->addItem(tr("%1 spaces").arg(spaces), spaces);
    // A width stored from outside that is none of the choices selects nothing.
    tabWidth->setCurrentIndex(tabWidth->findData(QVariant(preference(PreferenceKeys::tabWidth))));
    // activated fires only on a user's choice, not on setCurrentIndex above; picking the item
    // already shown stores it again.
    connect(tabWidth, &QComboBox::activated, this, [this, tabWidth](int index) {
        store(keyName(PreferenceKeys::tabWidth.name), tabWidth->itemData(index).toLongLong());
    });

    return settingsPage(
        tr("SQL Editor"),
        rows({
            settingsRow(tr("Font Size"), stepper(storer(), PreferenceKeys::editorFontSize, "editorFontSize", 10, 24, 1,
                                                 tr("%1 pt"), 130)),
            settingsRow(tr("Tab Width"), tabWidth),
            settingsRow(tr("SQL Formatting"), toggle(storer(), PreferenceKeys::uppercaseKeywords, "uppercaseKeywords",
                                                     tr("Automatically uppercase SQL keywords"))),
            settingsRow(tr("Editor Display"),
                        toggle(storer(), PreferenceKeys::showLineNumbers, "showLineNumbers", tr("Show line numbers"))),
        }));
}

QWidget *VelmoraSettingsView::executionSettings()
{
    // Both lambdas below capture this name and store under it.
    const QString key = keyName(PreferenceKeys::defaultRowLimit.name);
    const qint64 stored = preference(PreferenceKeys::defaultRowLimit);

    auto *field = new WholeNumberField;
    field->setObjectName(QStringLiteral("defaultRowLimit"));
    field->setFixedWidth(110);
    field->setValue(stored);
    // Range 50 to 100000 in steps of 50, with an empty format so it shows no caption: the field
    // beside it shows the number.
    auto *rowStepper = new SettingsStepper(50, 100000, 50, QString());
    rowStepper->setObjectName(QStringLiteral("defaultRowLimitStepper"));
    rowStepper->setAccessibleName(tr("Default Row Limit"));
    rowStepper->setValue(double(stored));
    // Field and stepper show one value: whichever the user changes updates the other.
    connect(field, &WholeNumberField::valueEdited, this, [this, key, rowStepper](qint64 value) {
        rowStepper->setValue(double(value));
        store(key, value);
    });
    connect(rowStepper, &SettingsStepper::valueEdited, this, [this, key, field](double value) {
        const auto whole = static_cast<qint64>(value); // the stepper's range and step keep it whole
        field->setValue(whole);
        store(key, whole);
    });

    auto *limit = new QWidget;
    auto *limitLayout = new QHBoxLayout(limit);
    limitLayout->setContentsMargins(0, 0, 0, 0);
    limitLayout->setSpacing(12);
    limitLayout->addWidget(field);
    limitLayout->addWidget(rowStepper);

    auto *help = new QLabel(
        tr("Controls the number of rows retrieved when opening a table from the schema navigator."));
    help->setObjectName(QStringLiteral("defaultRowLimitHelp"));
    help->setFont(appFont(12));
    help->setWordWrap(true);
    setSecondaryText(help);
    // Indents the help text past the label column so it sits under the controls.
    help->setContentsMargins(190, 0, 0, 0);

    auto *examplesHeading = new QLabel(tr("Examples"));
    examplesHeading->setFont(appFont(13, QFont::DemiBold));
    auto *examples = new QLabel(tr("500 rows: Faster browsing and lower memory usage.") + QLatin1Char('\n')
                                + tr("5,000 rows: Useful for larger datasets.") + QLatin1Char('\n')
                                + tr("50,000 rows: May take longer to retrieve."));
    examples->setObjectName(QStringLiteral("rowLimitExamples"));
    examples->setFont(appFont(12));
    setSecondaryText(examples);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(settingsRow(tr("Default Row Limit"), limit));
    layout->addWidget(help);
    // Equal spacing above and below the divider separates the setting from its examples.
    layout->addSpacing(12);
    layout->addWidget(divider(Qt::Horizontal, nullptr));
    layout->addSpacing(12);
    layout->addWidget(examplesHeading);
    layout->addWidget(examples);
    return settingsPage(tr("Query Execution"), content);
}

QWidget *VelmoraSettingsView::resultSettings()
{
    return settingsPage(
        tr("Result Grid"),
        rows({
            settingsRow(tr("Row Height"), stepper(storer(), PreferenceKeys::resultRowHeight, "resultRowHeight", 18, 40,
                                                  1, tr("%1 px"), 130)),
            settingsRow(tr("Column Width"), stepper(storer(), PreferenceKeys::resultColumnWidth, "resultColumnWidth",
                                                    80, 400, 10, tr("%1 px"), 140)),
            settingsRow(tr("Appearance"), toggle(storer(), PreferenceKeys::alternatingRows, "alternatingRows",
                                                 tr("Alternating row colours"))),
        }));
}

QWidget *VelmoraSettingsView::generalSettings()
{
    // The General page holds a single row.
    return settingsPage(
        tr("General"),
        rows({settingsRow(tr("Navigator"), toggle(storer(), PreferenceKeys::autoExpandTables, "autoExpandTables",
                                                  tr("Automatically expand table folders")))}));
}

} // namespace velmora
