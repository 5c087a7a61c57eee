#pragma once

// Stands in for the transfer dialog's open and save panels: answers with the paths a test sets
// and records the titles of the panels it was asked to show, in order.

#include "transfer/transfer_file_chooser.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::test {

struct TransferChooserAnswers {
    std::optional<QString> toOpen;      // none: the user cancels the open panel
    std::optional<QString> destination; // none: the user cancels the save panel
    QStringList asked;                  // "open: <title>" or "save: <title> as <proposed name>"
};

class ScriptedTransferChooser : public TransferFileChooser {
public:
    explicit ScriptedTransferChooser(TransferChooserAnswers &answers) : answers_(answers) {}

    std::optional<QString> chooseFileToOpen(const QString &title) override
    {
        answers_.asked.push_back(QStringLiteral("open: ") + title);
        return answers_.toOpen;
    }
    std::optional<QString> chooseDestination(const QString &title, const QString &proposedName) override
    {
        answers_.asked.push_back(QStringLiteral("save: %1 as %2").arg(title, proposedName));
        return answers_.destination;
    }

private:
    TransferChooserAnswers &answers_;
};

} // namespace velmora::test
