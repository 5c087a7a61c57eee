#pragma once

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace velmora {

// Where the transfer dialog's operations ask for a file: the dump to write, the SQL file to
// import, the backup to verify or to validate against. The dialog backs it with modal panels over
// its own window; tests give paths. Keeping the panels behind this interface is what lets the
// controller and its operations link no widgets.
class TransferFileChooser {
public:
    virtual ~TransferFileChooser() = default;

    // One existing file to read, or none when the user cancelled. The panel is titled `title`,
    // lets the user pick files only, one at a time, of any type; SQL and text files are offered
    // first.
    virtual std::optional<QString> chooseFileToOpen(const QString &title) = 0;

    // Where to write, or none when the user cancelled. The panel is titled `title`, proposes
    // `proposedName`, lets the user create folders and imposes no file type.
    virtual std::optional<QString> chooseDestination(const QString &title, const QString &proposedName) = 0;
};

// The modal open and save panels, shown over `parent`'s window; they remember the last folder.
std::unique_ptr<TransferFileChooser> makeTransferPanelChooser(QWidget *parent);

} // namespace velmora
