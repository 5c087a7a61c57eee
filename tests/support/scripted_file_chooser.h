#pragma once

// Stands in for the open and save panels: answers with the paths a test sets and records what
// it was asked, in order.

#include "model/file_chooser.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace velmora::test {

struct FileChooserAnswers {
    std::optional<QString> toOpen;      // none: the user cancels the open panel
    std::optional<QString> destination; // none: the user cancels the save panel
    // Per question: "open: <title>" or "save: <title> as <proposed name>"; without the titles,
    // "open" or "save as <proposed name>".
    QStringList asked;
    QStringList askedWithoutTitles;

    int opens() const { return int(askedWithoutTitles.count(QStringLiteral("open"))); }
    int destinations() const { return int(askedWithoutTitles.size()) - opens(); }
};

class ScriptedFileChooser : public FileChooser {
public:
    // Answers from the test's `answers`, which outlive the chooser.
    explicit ScriptedFileChooser(FileChooserAnswers &answers) : answers_(answers) {}

    // Answers every save panel with `destination` (none: cancels) and counts the questions in
    // `*asks` when given.
    explicit ScriptedFileChooser(std::optional<QString> destination, int *asks = nullptr)
        : answers_(own_), asks_(asks)
    {
        own_.destination = std::move(destination);
    }
    ScriptedFileChooser(const ScriptedFileChooser &) = delete;
    ScriptedFileChooser &operator=(const ScriptedFileChooser &) = delete;

    std::optional<QString> chooseFileToOpen(const OpenFileRequest &request) override
    {
        record(QStringLiteral("open: ") + request.title, QStringLiteral("open"));
        return answers_.toOpen;
    }

    std::optional<QString> chooseDestination(const SaveFileRequest &request) override
    {
        proposed = request.proposedName;
        record(QStringLiteral("save: %1 as %2").arg(request.title, request.proposedName),
               QStringLiteral("save as ") + request.proposedName);
        return answers_.destination;
    }

    QString proposed; // the name the last save panel proposed

private:
    void record(const QString &titled, const QString &untitled)
    {
        answers_.asked.push_back(titled);
        answers_.askedWithoutTitles.push_back(untitled);
        if (asks_) ++*asks_;
    }

    FileChooserAnswers own_;
    FileChooserAnswers &answers_;
    int *asks_ = nullptr;
};

} // namespace velmora::test
