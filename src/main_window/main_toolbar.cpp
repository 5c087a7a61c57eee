/*
 * Builds the main window's top bar: a product icon and title, a rule, six action buttons, a
 * stretch and a two-line caption showing the selected connection and its default schema, all
 * placed in a GiveWayRow. addButton makes each button: a QAction carrying the title, icon and
 * tooltip, shown by a CollapsibleButton that is registered to collapse. The title and the caption
 * are registered to shrink, so the order of the Stage values decides what gives way first as the
 * bar narrows. The buttons' actions call into MainView or DatabaseModel, and three model signals
 * each rerun refreshCaption.
 */
#include "main_window/main_toolbar.h"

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
#include <QLabel>
#include <QVBoxLayout>

namespace velmora {
namespace {

// The order in which the bar makes room (see the class comment).
enum Stage { captionShortens = 1, buttonsCollapse, captionNarrows, titleElides };

} // namespace

MainToolbar::MainToolbar(MainView &view, DatabaseModel &model, QWidget *parent)
    : QWidget(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("mainToolbar"));
    setFixedHeight(barHeight);
    fillWithFixedColour(this, VL::toolbar());

    // row_ must exist before the first addButton call, which adds each button to it.
    row_ = new GiveWayRow(this);
    row_->setContentsMargins(10, 0, 10, 0);
    row_->setSpacing(16);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("productIcon"));
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("externaldrive.connected.to.line.below"), systemBlue())
                        .pixmap(23, 23));
    row_->addWidget(icon);

    auto *title = new ElidedLabel(tr("MySQL Velmora"), this);
    title->setObjectName(QStringLiteral("productTitle"));
    title->setFont(uiFont(15, QFont::DemiBold));
    // The title elides only at the last stage, after every other give-way step, and may shrink to
    // zero width.
    row_->addShrinking(title, titleElides, 0);

    QWidget *rule = borderLine(Qt::Vertical, this, 30);
    rule->setObjectName(QStringLiteral("toolbarRule"));
    row_->addWidget(rule);

    dashboard_ = addButton(tr("Dashboard"), QStringLiteral("chart.xyaxis.line"), "dashboardButton");
    connect(dashboard_, &QAction::triggered, this, [this] {
        view_.setNavigatorMode(0);
        view_.setAdministrationPage(VelmoraAdminPage::dashboard);
    });

    newConnection_ = addButton(tr("New Connection"), QStringLiteral("plus.rectangle.on.rectangle"),
                               "newConnectionButton");
    connect(newConnection_, &QAction::triggered, this, [this] {
        // A fresh identifier each time: the model learns of the profile only when it is saved.
        ConnectionProfile profile;
        profile.name = tr("New Connection").toStdString();
        view_.setEditing(profile);
        view_.setEditingOriginal(std::nullopt);
        view_.setEditingPassword(QString());
        view_.setEditingPasswordKept(true);
        view_.setEditingPasswordUnreadable(false);
        // The sheet is presented last, after every editing field has been set for the new profile.
        view_.setPresenting(MainView::Sheet::connectionEditor, true);
    });

    importExport_ = addButton(tr("Import / Export"), QStringLiteral("arrow.up.arrow.down.square"),
                              "importExportButton");
    connect(importExport_, &QAction::triggered, this,
            [this] { view_.setPresenting(MainView::Sheet::databaseTransfer, true); });

    refresh_ = addButton(tr("Refresh"), QStringLiteral("arrow.clockwise"), "refreshButton");
    // Refresh goes straight to the model and reloads its list of databases.
    connect(refresh_, &QAction::triggered, &model_, &DatabaseModel::loadDatabases);

    execute_ = addButton(tr("Execute"), QStringLiteral("bolt.fill"), "executeButton");
    execute_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    // Anywhere in the window, the SQL editor included (MainView keeps the editor from taking
    // the key as a line break).
    execute_->setShortcutContext(Qt::WindowShortcut);
    // qOverload<> selects the runSQL that takes no arguments, the one a triggered signal can be
    // connected to here.
    connect(execute_, &QAction::triggered, &model_, qOverload<>(&DatabaseModel::runSQL));

    formatSQL_ = addButton(tr("Format SQL"), QStringLiteral("text.alignleft"), "formatSQLButton");
    connect(formatSQL_, &QAction::triggered, &model_, &DatabaseModel::formatSQL);

    // The stretch takes all spare width, which pushes the caption to the right end of the bar.
    row_->addStretch();

    auto *caption = new QWidget(this);
    caption->setObjectName(QStringLiteral("toolbarCaption"));
    auto *lines = new QVBoxLayout(caption);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->setAlignment(Qt::AlignVCenter);
    connectionCaption_ = new ElidedLabel(caption);
    connectionCaption_->setObjectName(QStringLiteral("connectionCaption"));
    connectionCaption_->setFont(uiFont(12, QFont::DemiBold));
    connectionCaption_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lines->addWidget(connectionCaption_);
    schemaCaption_ = new ElidedLabel(caption);
    schemaCaption_->setObjectName(QStringLiteral("schemaCaption"));
    schemaCaption_->setFont(uiFont(11));
    schemaCaption_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only the WindowText colour of a copy of the label's palette changes, so the schema line is
    // drawn in the secondary text colour and everything else is kept.
    QPalette secondary = schemaCaption_->palette();
    secondary.setColor(QPalette::WindowText, secondaryText(palette()));
    schemaCaption_->setPalette(secondary);
    lines->addWidget(schemaCaption_);
    // The caption gives way twice: first it shrinks to captionShortWidth, then, once the buttons
    // have collapsed, it narrows further to captionNarrowestWidth.
    row_->addShrinking(caption, captionShortens, captionShortWidth);
    row_->narrowFurther(caption, captionNarrows, captionNarrowestWidth);

    connect(&model_, &DatabaseModel::selectedIDChanged, this, &MainToolbar::refreshCaption);
    connect(&model_, &DatabaseModel::profilesChanged, this, &MainToolbar::refreshCaption);
    connect(&model_, &DatabaseModel::selectedDatabaseChanged, this, &MainToolbar::refreshCaption);
    // The signals report only later changes, so the captions are filled once here.
    refreshCaption();
}

QAction *MainToolbar::addButton(const QString &title, const QString &symbol, const char *objectName)
{
    // The icon is tinted with the palette's ButtonText colour as it stands when the button is
    // made.
    auto *action = new QAction(SymbolIcons::icon(symbol, palette().color(QPalette::ButtonText)), title, this);
    // The action's name is the button's with "Button" replaced by "Action": "dashboardButton"
    // becomes "dashboardAction".
    action->setObjectName(QString::fromLatin1(objectName).replace(QLatin1String("Button"), QLatin1String("Action")));
    action->setToolTip(title);
    action->setProperty("symbol", symbol);

    auto *button = new CollapsibleButton(Qt::ToolButtonTextUnderIcon, this);
    button->setObjectName(QLatin1String(objectName));
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setIconSize(QSize(19, 19));
    button->setFont(uiFont(10));
    button->setFullMinimumWidth(buttonMinimumWidth);
    button->setFocusPolicy(Qt::NoFocus);
    // Every button shares the one buttonsCollapse stage, so they all collapse together.
    row_->addCollapsing(button, buttonsCollapse);
    return action;
}

QLabel *MainToolbar::connectionCaption() const
{
    return connectionCaption_;
}

QLabel *MainToolbar::schemaCaption() const
{
    return schemaCaption_;
}

void MainToolbar::refreshCaption()
{
    // A selected profile with an empty name shows an empty line, not "No Connection".
    const std::optional<ConnectionProfile> profile = model_.selected();
    connectionCaption_->setText(profile ? QString::fromStdString(profile->name) : tr("No Connection"));
    const QString schema = model_.editorDatabase();
    // An empty editor database shows the "No default schema" placeholder rather than a blank line.
    schemaCaption_->setText(schema.isEmpty() ? tr("No default schema") : schema);
}

} // namespace velmora
