// MainView: the start-up load and everything the window presents over its content.
#include "main_window/connection_editor.h"
#include "main_window/main_view.h"
#include "main_window/saved_sql_queries_sheet.h"
#include "main_window/sql_history_sheet.h"
#include "model/database_model.h"
#include "plan/velmora_explain_view.h"
#include "schema_editor/velmora_schema_editor_view.h"
#include "transfer/dialog/velmora_database_transfer_view.h"
#include "widgets/binding.h"
#include "widgets/sheet.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace velmora {

void MainView::startupLoad()
{
    // Opens the selected profile's session while the splash is still up, so the schema list is
    // there when it fades. Only the first showing counts.
    if (startupLoadDone_) return;
    startupLoadDone_ = true;
    if (model_.databases().isEmpty() && model_.selected()) model_.loadDatabases();
}

// One row of the sheet table. A sheet's content is built afresh for each presentation and gets
// the model and narrow bindings (closures over single fields), never the whole view.
struct MainView::SheetEntry {
    Sheet kind;
    QDialog *(*build)(MainView &view);
    // Runs once the sheet has closed and its presentation is back to false; null: nothing more.
    void (*closed)(MainView &view, int result) = nullptr;
    // For the sheet that a data-carrying field presents (the schema editor's target): whether
    // the field holds something, how it is cleared, and whether the sheet on screen was made for
    // something else than what it holds now. Null for a sheet presented by its flag.
    bool (*held)(const MainView &view) = nullptr;
    void (*clear)(MainView &view) = nullptr;
    bool (*outdated)(const MainView &view, const QDialog *shown) = nullptr;
};

const MainView::SheetEntry &MainView::sheetEntry(Sheet kind)
{
    static constexpr SheetEntry table[] = {
        {.kind = Sheet::queryPlan,
         .build = [](MainView &v) -> QDialog * { return new VelmoraExplainView(v.model_, v.planStatement(), &v); }},
        {.kind = Sheet::queryHistory,
         .build = [](MainView &v) -> QDialog * { return new SQLHistorySheet(v.model_, &v); }},
        {.kind = Sheet::savedQueries,
         .build = [](MainView &v) -> QDialog * { return new SavedSQLQueriesSheet(v.model_, &v); }},
        {.kind = Sheet::saveQuery,
         .build = [](MainView &v) { return v.buildSaveQueryAlert(); },
         // Save reads the name as it is when the button is pressed; the model trims it and saves
         // nothing for a blank name or a blank editor.
         .closed =
             [](MainView &v, int result) {
                 if (result == QDialog::Accepted) v.model_.saveCurrentQuery(v.newSavedQueryName_);
             }},
        {.kind = Sheet::databaseTransfer,
         .build = [](MainView &v) -> QDialog * { return new VelmoraDatabaseTransferView(v.model_, &v); }},
        {.kind = Sheet::schemaEditor,
         .build = [](MainView &v) -> QDialog * {
             return new VelmoraSchemaEditorView(v.model_.selected(), *v.schemaEditorTarget_, &v);
         },
         // Whatever the editor changed, the tables of the selected database are read again (not
         // those of the database the editor was opened for).
         .closed =
             [](MainView &v, int) {
                 if (!v.model_.selectedDatabase().isEmpty()) v.model_.loadTables(v.model_.selectedDatabase());
             },
         .held = [](const MainView &v) { return v.schemaEditorTarget_.has_value(); },
         .clear = [](MainView &v) { v.setSchemaEditorTarget(std::nullopt); },
         .outdated =
             [](const MainView &v, const QDialog *shown) {
                 const auto *editor = qobject_cast<const VelmoraSchemaEditorView *>(shown);
                 return editor && editor->target().id != v.schemaEditorTarget_->id;
             }},
        {.kind = Sheet::connectionEditor,
         .build = [](MainView &v) -> QDialog * {
             Binding<ConnectionProfile> profile([&v] { return v.editing_; },
                                                [&v](const ConnectionProfile &p) { v.setEditing(p); });
             // Only the field writes through this binding: what the user typed, clearing it
             // included, replaces the stored password when the profile is saved.
             Binding<QString> password([&v] { return v.editingPassword_; },
                                       [&v](const QString &p) {
                                           v.setEditingPassword(p);
                                           v.setEditingPasswordKept(false);
                                       });
             auto *editor = new ConnectionEditor(std::move(profile), std::move(password),
                                                 [&v] { v.saveEditedConnection(); }, &v);
             editor->setPasswordUnreadable(v.editingPasswordUnreadable_ && v.editingPasswordKept_);
             return editor;
         }},
    };
    static_assert(std::size(table) == sheetCount, "every sheet has one row");
    static_assert(
        [] {
            for (std::size_t i = 0; i < std::size(table); ++i)
                if (table[i].kind != Sheet(i)) return false;
            return true;
        }(),
        "the rows follow the order of Sheet");
    return table[std::size_t(kind)];
}

QDialog *MainView::sheet(Sheet kind) const
{
    return sheets_[std::size_t(kind)];
}

bool MainView::presenting(Sheet kind) const
{
    const SheetEntry &entry = sheetEntry(kind);
    return entry.held ? entry.held(*this) : presenting_[std::size_t(kind)];
}

void MainView::setPresenting(Sheet kind, bool presenting)
{
    const SheetEntry &entry = sheetEntry(kind);
    if (entry.clear) {
        // Put up by what its field holds, it can only be taken down here.
        if (!presenting) entry.clear(*this);
        return;
    }
    presenting_[std::size_t(kind)] = presenting;
    emit sheetPresentationChanged(kind);
    scheduleRebuild();
    syncSheet(kind);
}

void MainView::syncSheet(Sheet kind)
{
    const SheetEntry &entry = sheetEntry(kind);
    QPointer<QDialog> &slot = sheets_[std::size_t(kind)];
    const bool wanted = presenting(kind);
    if (wanted && slot && entry.outdated && entry.outdated(*this, slot)) {
        // The field now holds something else: a fresh sheet replaces the one on screen, whose
        // closing still counts as a close.
        QDialog *old = slot;
        slot = nullptr;
        old->done(QDialog::Rejected);
        old->deleteLater();
        if (entry.closed) entry.closed(*this, QDialog::Rejected);
    }
    if (wanted && !slot) {
        QDialog *dialog = entry.build(*this);
        slot = dialog;
        // A sheet takes the window's colour scheme like the content under it.
        dialog->setAttribute(Qt::WA_WindowPropagation);
        presentSheet(dialog, this, [this, kind, dialog](int result) { sheetFinished(kind, dialog, result); });
    } else if (!wanted && slot) {
        slot->done(QDialog::Rejected);
    }
}

QDialog *MainView::buildSaveQueryAlert()
{
    auto *alert = new QDialog(this);
    alert->setObjectName(QStringLiteral("saveQueryAlert"));
    alert->setWindowTitle(tr("Save SQL Query"));

    auto *layout = new QVBoxLayout(alert);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);

    auto *title = new QLabel(tr("Save SQL Query"), alert);
    title->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto *message = new QLabel(tr("Save the current SQL in your local query library."), alert);
    message->setObjectName(QStringLiteral("messageLabel"));
    message->setWordWrap(true);
    layout->addWidget(message);

    auto *name = new QLineEdit(newSavedQueryName_, alert);
    name->setObjectName(QStringLiteral("queryNameField"));
    name->setPlaceholderText(tr("Query name"));
    name->setMinimumWidth(280);
    connect(name, &QLineEdit::textEdited, this, &MainView::setNewSavedQueryName);
    layout->addWidget(name);

    auto *buttons = new QDialogButtonBox(alert);
    QPushButton *save = buttons->addButton(tr("Save"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setDefault(true);
    QPushButton *cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, alert, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, alert, &QDialog::reject);
    layout->addWidget(buttons);
    return alert;
}

void MainView::sheetFinished(Sheet kind, QDialog *dialog, int result)
{
    QPointer<QDialog> &slot = sheets_[std::size_t(kind)];
    if (slot != dialog) return; // already replaced
    slot = nullptr;
    dialog->deleteLater();
    // Only a presentation still on is switched off, so a sheet taken down by setPresenting
    // does not announce the change twice.
    if (presenting(kind)) setPresenting(kind, false);
    if (const SheetEntry &entry = sheetEntry(kind); entry.closed) entry.closed(*this, result);
}

} // namespace velmora
