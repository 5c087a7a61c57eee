/*
 * Builds the query toolbar and keeps it current. The constructor puts seven actions, two dividers,
 * the schema caption and name and the editor title into one GiveWayRow, left to right in the order
 * they are added, and connects each action to the model or to a sheet flag on the main view.
 * addButton pairs each action with a CollapsibleButton and registers only the titled ones as able
 * to collapse. Three refresh methods keep Run Selection's and Explain's enabled state and the
 * schema text in step with signals from the view and the model; the constructor calls each once,
 * so the bar is right before any signal fires.
 */
#include "main_window/query_toolbar.h"

#include "main_window/main_view.h"
#include "model/database_model.h"
#include "widgets/collapsible_button.h"
#include "widgets/colour_scheme.h"
#include "widgets/dividers.h"
#include "widgets/elided_label.h"
#include "widgets/give_way_row.h"
#include "widgets/symbol_icons.h"
#include "widgets/vl.h"

#include <QAction>
#include <QFrame>
#include <QLabel>

namespace velmora {
namespace {

// Pixel sizes: the gap between row items, the inner margin at each end, the divider's length and
// the icon's edge.
constexpr int barSpacing = 14;
constexpr int barPadding = 12;
constexpr int dividerHeight = 17;
constexpr int iconSize = 14;
// The schema name's width once it has given way before the buttons.
constexpr int schemaNameShortWidth = 80;

// The order in which the bar makes room (see the class comment).
enum Stage { titleElides = 1, schemaNameShortens, buttonsCollapse, schemaElides };

// Makes an 11-point label of the given weight, named so it can be found by object name.
ElidedLabel *caption(const QString &text, QWidget *parent, const char *name, QFont::Weight weight = QFont::Normal)
{
    auto *label = new ElidedLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(uiFont(11, weight));
    return label;
}

} // namespace

QueryToolbar::QueryToolbar(MainView &view, DatabaseModel &model, QWidget *parent)
    : QWidget(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("queryToolbar"));
    setFixedHeight(barHeight);
    fillWithFixedColour(this, VL::header());
    row_ = new GiveWayRow(this);
    row_->setContentsMargins(barPadding, 0, barPadding, 0);
    row_->setSpacing(barSpacing);

    // Execute is icon-only with an orange tint, so it goes in as a plain widget and never
    // collapses.
    execute_ = addButton(tr("Execute"), QStringLiteral("bolt.fill"), tr("Execute SQL"), "queryExecuteButton", false,
                         systemOrange());
    // qOverload<> picks the runSQL that takes no argument; the other overload, taking the SQL
    // text, is the one Run Selection calls.
    connect(execute_, &QAction::triggered, &model_, qOverload<>(&DatabaseModel::runSQL));

    runSelection_ = addButton(tr("Run Selection"), QStringLiteral("selection.pin.in.out"),
                              tr("Execute selected SQL without modifying the editor"), "runSelectionButton", true);
    connect(runSelection_, &QAction::triggered, this, [this] {
        // The selection goes out as selected, spaces and line breaks around it included.
        model_.runSQL(view_.selectedSQL());
    });

    explain_ = addButton(tr("Explain"), QStringLiteral("chart.bar.doc.horizontal"),
                         tr("Inspect the optimizer plan for the selected SQL or editor contents"), "explainButton",
                         true);
    connect(explain_, &QAction::triggered, this, [this] { view_.setPresenting(MainView::Sheet::queryPlan, true); });

    format_ = addButton(tr("Format SQL"), QStringLiteral("text.alignleft"), tr("Format SQL"), "queryFormatButton",
                        false);
    connect(format_, &QAction::triggered, &model_, &DatabaseModel::formatSQL);

    addDivider();

    history_ = addButton(tr("History"), QStringLiteral("clock.arrow.circlepath"), tr("Query execution history"),
                         "historyButton", true);
    connect(history_, &QAction::triggered, this, [this] { view_.setPresenting(MainView::Sheet::queryHistory, true); });

    saved_ = addButton(tr("Saved"), QStringLiteral("bookmark"), tr("Open saved SQL queries"), "savedQueriesButton",
                       true);
    connect(saved_, &QAction::triggered, this, [this] { view_.setPresenting(MainView::Sheet::savedQueries, true); });

    saveQuery_ = addButton(tr("Save Query"), QStringLiteral("bookmark.fill"), tr("Save current SQL query"),
                           "saveQueryButton", false);
    connect(saveQuery_, &QAction::triggered, this, [this] {
        // The name field starts empty every time the alert opens.
        view_.setNewSavedQueryName(QString());
        view_.setPresenting(MainView::Sheet::saveQuery, true);
    });

    addDivider();

    // The caption does not shrink until the last stage, and then it may elide down to nothing.
    row_->addShrinking(caption(tr("Default Schema:"), this, "defaultSchemaCaption"), schemaElides, 0);
    schemaName_ = caption(QString(), this, "defaultSchemaName", QFont::DemiBold);
    // The name first gives way down to 80 pixels at stage 2, schemaNameShortens; narrowFurther
    // lets it go on to 0 at stage 4, schemaElides, after the buttons have dropped their titles at
    // stage 3.
    row_->addShrinking(schemaName_, schemaNameShortens, schemaNameShortWidth);
    row_->narrowFurther(schemaName_, schemaElides, 0);
    // The stretch takes the spare width, which pushes the title to the right end.
    row_->addStretch();
    QLabel *title = caption(tr("SQL Editor"), this, "sqlEditorTitle");
    QPalette secondary = title->palette();
    secondary.setColor(QPalette::WindowText, secondaryText(palette()));
    title->setPalette(secondary);
    row_->addShrinking(title, titleElides, 0);

    // Explain depends on isRunning and selected(), so it is refreshed whenever the running state,
    // the selected ID or the profiles change.
    connect(&view_, &MainView::selectedSQLChanged, this, &QueryToolbar::refreshRunSelection);
    connect(&model_, &DatabaseModel::isRunningChanged, this, &QueryToolbar::refreshExplain);
    connect(&model_, &DatabaseModel::selectedIDChanged, this, &QueryToolbar::refreshExplain);
    connect(&model_, &DatabaseModel::profilesChanged, this, &QueryToolbar::refreshExplain);
    // The profile's default counts while the window chooses none.
    connect(&model_, &DatabaseModel::selectedDatabaseChanged, this, &QueryToolbar::refreshSchema);
    connect(&model_, &DatabaseModel::selectedIDChanged, this, &QueryToolbar::refreshSchema);
    connect(&model_, &DatabaseModel::profilesChanged, this, &QueryToolbar::refreshSchema);
    // The initial calls set the state that later signals only update.
    refreshRunSelection();
    refreshExplain();
    refreshSchema();
}

QAction *QueryToolbar::addButton(const QString &title, const QString &symbol, const QString &help,
                                 const char *objectName, bool showTitle, const QColor &tint)
{
    // A default-constructed QColor is invalid, which means no tint was given, so the palette's
    // button text colour is used.
    const QColor colour = tint.isValid() ? tint : palette().color(QPalette::ButtonText);
    auto *action = new QAction(SymbolIcons::icon(symbol, colour), title, this);
    // The action's name comes from the button's name, for example "historyButton" becomes
    // "historyAction".
    action->setObjectName(QString::fromLatin1(objectName).replace(QLatin1String("Button"), QLatin1String("Action")));
    action->setToolTip(help);
    // The symbol name is kept on the action so it can be read back later.
    action->setProperty("symbol", symbol);

    auto *button = new CollapsibleButton(showTitle ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly, this);
    button->setObjectName(QLatin1String(objectName));
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFont(uiFont(12));
    // NoFocus lets clicks leave the keyboard focus where it was, in the editor.
    button->setFocusPolicy(Qt::NoFocus);
    // Only titled buttons can collapse, at the buttonsCollapse stage; icon-only buttons never
    // change size.
    if (showTitle)
        row_->addCollapsing(button, buttonsCollapse);
    else
        row_->addWidget(button);
    return action;
}

void QueryToolbar::addDivider()
{
    QFrame *line = divider(Qt::Vertical, this, dividerHeight);
    line->setObjectName(QStringLiteral("queryToolbarDivider"));
    row_->addWidget(line);
}

void QueryToolbar::refreshRunSelection()
{
    // Only a selection with something besides white space and line breaks can run.
    runSelection_->setEnabled(!view_.selection().isBlank());
}

void QueryToolbar::refreshExplain()
{
    // Explain is available only while no query is running and the model has a selected value.
    explain_->setEnabled(!model_.isRunning() && model_.selected().has_value());
}

void QueryToolbar::refreshSchema()
{
    const QString schema = model_.editorDatabase();
    // An empty schema is shown as "None".
    schemaName_->setText(schema.isEmpty() ? tr("None") : schema);
}

} // namespace velmora
