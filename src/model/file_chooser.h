#pragma once

#include <QString>

#include <optional>

namespace velmora {

// What a file panel offers or imposes.
enum class PanelFileTypes {
    any,        // no type imposed
    sqlAndText, // SQL and text files offered first; any other file may still be picked
    csv,        // CSV files only; the extension is added to a name that has none
};

// One existing file to read: the panel lets the user pick files only, one at a time.
struct OpenFileRequest {
    QString title;
    PanelFileTypes types = PanelFileTypes::sqlAndText;
};

// Where to write: the panel proposes `proposedName` in the folder last used and lets the user
// create folders. Only a name is proposed: a slash in it (a tab title, a database name) would
// name a folder, so it becomes a dash.
struct SaveFileRequest {
    QString title;
    QString proposedName;
    PanelFileTypes types = PanelFileTypes::any;
};

// Where the model, the results panel and the transfer operations ask for a file. The window backs
// it with its open and save panels (`widgets/file_panel_chooser.h`), each starting in the folder
// its chooser last used; tests give paths. Keeping the panels behind this interface is what lets
// the model and the controllers link no widgets.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    // The file chosen, or none when the user cancelled.
    virtual std::optional<QString> chooseFileToOpen(const OpenFileRequest &request) = 0;
    virtual std::optional<QString> chooseDestination(const SaveFileRequest &request) = 0;
};

} // namespace velmora
