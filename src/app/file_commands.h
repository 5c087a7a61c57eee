#pragma once

#include <QObject>

class QAction;
class QMenu;

namespace velmora {

class DatabaseModel;

// The File menu's commands: a new query tab, and opening and saving SQL scripts. They only call
// the model's tab and script operations; outcomes show in the model's status line, and the
// model asks its file chooser (the application's file dialogs) where to open or save. A command
// that put a tab in the editor, a new one or an opened script, says so with `tabShown`.
class VelmoraFileCommands : public QObject {
    Q_OBJECT

public:
    explicit VelmoraFileCommands(DatabaseModel &model, QObject *parent = nullptr);

    // Adds the commands in menu order: New Query Tab, Open SQL Script…, a divider, Save SQL
    // Script, Save SQL Script As….
    void addTo(QMenu *menu) const;

    QAction *newQueryTab() const { return newQueryTab_; }
    QAction *openScript() const { return openScript_; }
    QAction *saveScript() const { return saveScript_; }
    QAction *saveScriptAs() const { return saveScriptAs_; }

signals:
    void tabShown();

private:
    QAction *newQueryTab_;
    QAction *openScript_;
    QAction *saveScript_;
    QAction *saveScriptAs_;
};

} // namespace velmora
