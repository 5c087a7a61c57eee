#include "app/script_file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace velmora {

ScriptFileDialogs::ScriptFileDialogs() : lastFolder_(QDir::homePath()) {}

std::optional<QString> ScriptFileDialogs::chooseScriptToOpen()
{
    // Plain text is offered first; "All files" lets any other file be picked.
    const QString path = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), QApplication::translate("ScriptFileDialogs", "Open SQL Script"), lastFolder_,
        QApplication::translate("ScriptFileDialogs", "SQL and text files (*.sql *.txt);;All files (*)"));
    if (path.isEmpty()) return std::nullopt;
    lastFolder_ = QFileInfo(path).absolutePath();
    return path;
}

std::optional<QString> ScriptFileDialogs::chooseScriptDestination(const QString &proposedName)
{
    // Only the name part of the proposal is used: it is a tab title, and may hold a slash.
    QString name = proposedName;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString path = QFileDialog::getSaveFileName(
        QApplication::activeWindow(), QApplication::translate("ScriptFileDialogs", "Save SQL Script"),
        QDir(lastFolder_).filePath(name));
    if (path.isEmpty()) return std::nullopt;
    lastFolder_ = QFileInfo(path).absolutePath();
    return path;
}

} // namespace velmora
