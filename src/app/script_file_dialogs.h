#pragma once

#include "model/script_file_chooser.h"

#include <QString>

namespace velmora {

// The model's script file chooser, backed by the standard open and save dialogs. Each dialog is
// modal to the active window and starts in the folder last used (the home folder at first).
class ScriptFileDialogs : public ScriptFileChooser {
public:
    ScriptFileDialogs();

    std::optional<QString> chooseScriptToOpen() override;
    std::optional<QString> chooseScriptDestination(const QString &proposedName) override;

private:
    QString lastFolder_;
};

} // namespace velmora
