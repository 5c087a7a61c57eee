/*
 * Builds the four File menu actions, each with its object name and shortcut, and wires each one to
 * a single model call. The model and its file chooser do the work and report the outcome. Opening
 * a script returns nothing, so its handler compares the active query tab before and after the
 * call, and emits tabShown only when the tab has changed.
 */
#include "app/file_commands.h"

#include "model/database_model.h"

#include <QAction>
#include <QMenu>

namespace velmora {

VelmoraFileCommands::VelmoraFileCommands(DatabaseModel &model, QObject *parent)
    : QObject(parent), newQueryTab_(new QAction(tr("New Query Tab"), this)),
      openScript_(new QAction(tr("Open SQL Script…"), this)), saveScript_(new QAction(tr("Save SQL Script"), this)),
      saveScriptAs_(new QAction(tr("Save SQL Script As…"), this))
{
    // The object names identify the actions apart from their translated text.
    newQueryTab_->setObjectName(QStringLiteral("newQueryTab"));
    openScript_->setObjectName(QStringLiteral("openSQLScript"));
    saveScript_->setObjectName(QStringLiteral("saveSQLScript"));
    saveScriptAs_->setObjectName(QStringLiteral("saveSQLScriptAs"));

    newQueryTab_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    openScript_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    saveScript_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    saveScriptAs_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));

    // The lambdas keep only this raw pointer, so the model must outlive the actions.
    DatabaseModel *target = &model;
    connect(newQueryTab_, &QAction::triggered, this, [this, target] {
        target->newQueryTab();
        // A new tab always shows, so the signal follows every time.
        emit tabShown();
    });
    connect(openScript_, &QAction::triggered, this, [this, target] {
        const std::optional<Uuid> before = target->activeQueryID();
        target->openSQLScript();
        // A cancelled panel or a file that is no text opens no tab.
        if (target->activeQueryID() != before) emit tabShown();
    });
    // The flag is the only difference between Save and Save As.
    connect(saveScript_, &QAction::triggered, this, [target] { target->saveSQLScript(false); });
    connect(saveScriptAs_, &QAction::triggered, this, [target] { target->saveSQLScript(true); });
}

void VelmoraFileCommands::addTo(QMenu *menu) const
{
    menu->addAction(newQueryTab_);
    menu->addAction(openScript_);
    menu->addSeparator();
    menu->addAction(saveScript_);
    menu->addAction(saveScriptAs_);
}

} // namespace velmora
