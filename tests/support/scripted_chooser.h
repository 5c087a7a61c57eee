#pragma once

// Stands in for the open and save panels of script files: answers with the paths a test sets
// and records what it was asked, in order.

#include "model/script_file_chooser.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::test {

struct ChooserAnswers {
    std::optional<QString> toOpen;      // none: the user cancels the open panel
    std::optional<QString> destination; // none: the user cancels the save panel
    QStringList asked;                  // "open", or "save as <proposed name>", per question

    int opens() const { return int(asked.count(QStringLiteral("open"))); }
    int destinations() const { return int(asked.size()) - opens(); }
};

class ScriptedChooser : public ScriptFileChooser {
public:
    explicit ScriptedChooser(ChooserAnswers &answers) : answers_(answers) {}

    std::optional<QString> chooseScriptToOpen() override
    {
        answers_.asked.push_back(QStringLiteral("open"));
        return answers_.toOpen;
    }
    std::optional<QString> chooseScriptDestination(const QString &proposedName) override
    {
        answers_.asked.push_back(QStringLiteral("save as ") + proposedName);
        return answers_.destination;
    }

private:
    ChooserAnswers &answers_;
};

} // namespace velmora::test
