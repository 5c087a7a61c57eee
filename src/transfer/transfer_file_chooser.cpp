/*
 * Provides the open and save panels behind TransferFileChooser. Each request builds a new modal
 * QFileDialog over the parent's top-level window and starts it in the folder of the last accepted
 * choice, which is the home folder at first. Both kinds of request end in run(), which returns the
 * first selected path or none, and updates that shared folder only when a path is accepted.
 */
#include "transfer/transfer_file_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace velmora {
namespace {

class TransferPanels : public TransferFileChooser {
public:
    // parent_ is a QPointer, so once the parent is destroyed window() yields null and the panels
    // open with no parent.
    explicit TransferPanels(QWidget *parent) : parent_(parent), folder_(QDir::homePath()) {}

    std::optional<QString> chooseFileToOpen(const QString &title) override
    {
        QFileDialog panel(window(), title);
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        panel.setFileMode(QFileDialog::ExistingFile);
        panel.setNameFilters({QApplication::translate("TransferFileChooser", "SQL and text files (*.sql *.txt)"),
                              QApplication::translate("TransferFileChooser", "All files (*)")});
        panel.setDirectory(folder_);
        return run(panel);
    }

    std::optional<QString> chooseDestination(const QString &title, const QString &proposedName) override
    {
        // Only a name is proposed: a database name may hold a slash, which would name a folder.
        QString name = proposedName;
        // Slashes become hyphens, so "shop/eu" is proposed as "shop-eu" in the current folder
        // rather than as a file inside a folder "shop".
        name.replace(QLatin1Char('/'), QLatin1Char('-'));
        QFileDialog panel(window(), title);
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setFileMode(QFileDialog::AnyFile);
        panel.setDirectory(folder_);
        panel.selectFile(name);
        return run(panel);
    }

private:
    // The panel covers the parent's top-level window rather than the widget alone.
    QWidget *window() const { return parent_ ? parent_->window() : nullptr; }

    std::optional<QString> run(QFileDialog &panel)
    {
        panel.setWindowModality(Qt::WindowModal);
        if (panel.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = panel.selectedFiles();
        // An accepted panel with no path, or an empty first path, is treated as a cancel.
        if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
        // The folder is kept only after a real choice: choosing "/home/u/dumps/a.sql" makes the
        // next panel of either kind open in "/home/u/dumps".
        folder_ = QFileInfo(chosen.front()).absolutePath();
        return chosen.front();
    }

    QPointer<QWidget> parent_;
    QString folder_;
};

} // namespace

std::unique_ptr<TransferFileChooser> makeTransferPanelChooser(QWidget *parent)
{
    return std::make_unique<TransferPanels>(parent);
}

} // namespace velmora
