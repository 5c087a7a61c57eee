#pragma once

#include <QString>

#include <optional>

namespace velmora {

// Where the model asks for a script file. The application backs it with its modal open and save
// panels; tests give it paths. Keeping the panels behind this interface is what lets the model
// link no widgets.
class ScriptFileChooser {
public:
    virtual ~ScriptFileChooser() = default;

    // The one file to open, or none when the user cancelled. The panel offers plain-text files,
    // lets the user pick any other file and never a folder.
    virtual std::optional<QString> chooseScriptToOpen() = 0;

    // Where to save, or none when the user cancelled. The panel proposes `proposedName` and lets
    // the user create folders; it imposes no file type.
    virtual std::optional<QString> chooseScriptDestination(const QString &proposedName) = 0;
};

} // namespace velmora
