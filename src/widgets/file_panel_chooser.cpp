/*
 * Implements FileChooser with a QFileDialog built on the stack for each request. Each request sets
 * the mode and filters and starts the panel in folder_. run then executes the panel, returns the
 * first selected path or nothing, and keeps that path's folder for the next panel. owner picks the
 * window the panel sits over.
 */
#include "widgets/file_panel_chooser.h"

#include "widgets/sheet.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace velmora {
namespace {

QString translated(const char *text)
{
    return QApplication::translate("FilePanelChooser", text);
}

class FilePanelChooser : public FileChooser {
public:
    // Whether to follow the active window is fixed here: a null parent means each panel goes over
    // whichever window is active when it opens.
    FilePanelChooser(QWidget *parent, PanelModality modality)
        : parent_(parent), followsActiveWindow_(parent == nullptr), modality_(modality), folder_(QDir::homePath())
    {
    }

    std::optional<QString> chooseFileToOpen(const OpenFileRequest &request) override
    {
        QFileDialog panel(owner(), request.title);
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        panel.setFileMode(QFileDialog::ExistingFile);
        offer(panel, request.types);
        panel.setDirectory(folder_);
        return run(panel);
    }

    std::optional<QString> chooseDestination(const SaveFileRequest &request) override
    {
        QString name = request.proposedName;
        // A slash would be read as a folder in the name field, so "a/b.csv" is proposed as
        // "a-b.csv".
        name.replace(QLatin1Char('/'), QLatin1Char('-'));
        QFileDialog panel(owner(), request.title);
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setFileMode(QFileDialog::AnyFile);
        offer(panel, request.types);
        panel.setDirectory(folder_);
        panel.selectFile(name);
        return run(panel);
    }

private:
    QWidget *owner() const
    {
        if (followsActiveWindow_) return QApplication::activeWindow();
        // A parent that was deleted reads as null through the QPointer, which leaves the panel
        // without an owner.
        return parent_ ? parent_->window() : nullptr;
    }

    static void offer(QFileDialog &panel, PanelFileTypes types)
    {
        switch (types) {
        case PanelFileTypes::any:
            break;
        case PanelFileTypes::sqlAndText:
            panel.setNameFilters({translated("SQL and text files (*.sql *.txt)"), translated("All files (*)")});
            break;
        case PanelFileTypes::csv:
            panel.setNameFilter(translated("CSV files (*.csv)"));
            // A name typed without an extension is saved with .csv.
            panel.setDefaultSuffix(QStringLiteral("csv"));
            break;
        }
    }

    std::optional<QString> run(QFileDialog &panel)
    {
        // exec() makes a panel without a modality of its own application-modal.
        if (modality_ == PanelModality::window) makeSheet(&panel);
        if (panel.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = panel.selectedFiles();
        // An accepted panel with no file or an empty path counts as cancelled.
        if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
        folder_ = QFileInfo(chosen.front()).absolutePath();
        return chosen.front();
    }

    QPointer<QWidget> parent_;
    bool followsActiveWindow_;
    PanelModality modality_;
    QString folder_;
};

} // namespace

std::unique_ptr<FileChooser> makeFilePanelChooser(QWidget *parent, PanelModality modality)
{
    return std::make_unique<FilePanelChooser>(parent, modality);
}

} // namespace velmora
