/*
 * Implements the save-panel chooser that makeSavePanelChooser returns. Each call opens a modal CSV
 * save dialog over the parent's window. The chooser remembers the folder of the last accepted
 * file, starting from the home folder, so the next export opens there.
 */
#include "main_window/result_file_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace velmora {
namespace {

class SavePanelChooser : public ResultFileChooser {
public:
    explicit SavePanelChooser(QWidget *parent) : parent_(parent), folder_(QDir::homePath()) {}

    std::optional<QString> chooseCSVDestination(const QString &proposedName) override
    {
        // parent_ is a QPointer, so it reads null once the widget is destroyed, and the dialog
        // then opens without a parent.
        QFileDialog panel(parent_ ? parent_->window() : nullptr,
                          QApplication::translate("ResultFileChooser", "Export CSV"));
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setFileMode(QFileDialog::AnyFile);
        panel.setNameFilter(QApplication::translate("ResultFileChooser", "CSV files (*.csv)"));
        panel.setDefaultSuffix(QStringLiteral("csv"));
        panel.setDirectory(folder_);
        panel.selectFile(proposedName);
        // Cancelling returns nothing, and the remembered folder stays as it was.
        if (panel.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = panel.selectedFiles();
        if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
        // The folder is updated only after a file has been chosen.
        folder_ = QFileInfo(chosen.front()).absolutePath();
        return chosen.front();
    }

private:
    QPointer<QWidget> parent_;
    QString folder_;
};

} // namespace

std::unique_ptr<ResultFileChooser> makeSavePanelChooser(QWidget *parent)
{
    return std::make_unique<SavePanelChooser>(parent);
}

} // namespace velmora
