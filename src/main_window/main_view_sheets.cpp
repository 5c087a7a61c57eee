// MainView: the start-up load and everything the window presents over its content.
#include "main_window/connection_editor.h"
#include "main_window/main_view.h"
#include "main_window/saved_sql_queries_sheet.h"
#include "main_window/sql_history_sheet.h"
#include "model/database_model.h"
#include "plan/velmora_explain_view.h"
#include "schema_editor/velmora_schema_editor_view.h"
#include "transfer/velmora_database_transfer_view.h"
#include "widgets/binding.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

void MainView::startupLoad()
{
    // Opens the selected profile's session while the splash is still up, so the schema list is
    // there when it fades. Only the first showing counts.
    if (startupLoadDone_) return;
    startupLoadDone_ = true;
    if (model_.databases().isEmpty() && model_.selected()) model_.loadDatabases();
}

QDialog *MainView::sheet(Sheet kind) const
{
    return sheets_[std::size_t(kind)];
}

bool MainView::wantsSheet(Sheet kind) const
{
    switch (kind) {
    case Sheet::queryPlan: return showingQueryPlan_;
    case Sheet::queryHistory: return showingQueryHistory_;
    case Sheet::savedQueries: return showingSavedQueries_;
    case Sheet::saveQuery: return showingSaveQuery_;
    case Sheet::databaseTransfer: return showingDatabaseTransfer_;
    case Sheet::schemaEditor: return schemaEditorTarget_.has_value();
    case Sheet::connectionEditor: return showingEditor_;
    }
    return false;
}

void MainView::syncSheet(Sheet kind)
{
    QPointer<QDialog> &slot = sheets_[std::size_t(kind)];
    if (kind == Sheet::schemaEditor && slot && schemaEditorTarget_) {
        // A target with a new identity replaces the sheet on screen with a fresh one.
        const auto *shown = qobject_cast<VelmoraSchemaEditorView *>(slot.data());
        if (shown && shown->target().id != schemaEditorTarget_->id) {
            // Closing it is still a close: the tables are read again as for any other.
            QDialog *old = slot;
            slot = nullptr;
            old->done(QDialog::Rejected);
            old->deleteLater();
            if (!model_.selectedDatabase().isEmpty()) model_.loadTables(model_.selectedDatabase());
        }
    }
    const bool wanted = wantsSheet(kind);
    if (wanted && !slot) {
        QDialog *dialog = buildSheet(kind);
        slot = dialog;
        // A sheet takes the window's colour scheme like the content under it.
        dialog->setAttribute(Qt::WA_WindowPropagation);
        connect(dialog, &QDialog::finished, this,
                [this, kind, dialog](int result) { sheetFinished(kind, dialog, result); });
        dialog->open();
    } else if (!wanted && slot) {
        slot->done(QDialog::Rejected);
    }
}

QDialog *MainView::buildSheet(Sheet kind)
{
    switch (kind) {
    case Sheet::queryPlan: return new VelmoraExplainView(model_, planStatement(), this);
    case Sheet::queryHistory: return new SQLHistorySheet(model_, this);
    case Sheet::savedQueries: return new SavedSQLQueriesSheet(model_, this);
    case Sheet::saveQuery: return buildSaveQueryAlert();
    case Sheet::databaseTransfer: return new VelmoraDatabaseTransferView(model_, this);
    case Sheet::schemaEditor: return new VelmoraSchemaEditorView(model_.selected(), *schemaEditorTarget_, this);
    case Sheet::connectionEditor:
        return new ConnectionEditor(Binding<ConnectionProfile>([this] { return editing_; },
                                                               [this](const ConnectionProfile &p) { setEditing(p); }),
                                    Binding<QString>([this] { return editingPassword_; },
                                                     [this](const QString &p) { setEditingPassword(p); }),
                                    [this] { saveEditedConnection(); }, this);
    }
    return nullptr;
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

    // The alert's Save reads the name field as it is when the button is pressed; the model
    // trims it and saves nothing for a blank name or a blank editor.
    if (kind == Sheet::saveQuery && result == QDialog::Accepted) model_.saveCurrentQuery(newSavedQueryName_);

    dismissSheetField(kind);

    // Whatever the editor changed, the tables of the selected database are read again (not
    // those of the database the editor was opened for).
    if (kind == Sheet::schemaEditor && !model_.selectedDatabase().isEmpty())
        model_.loadTables(model_.selectedDatabase());
}

void MainView::dismissSheetField(Sheet kind)
{
    // Only a field that is still set is assigned, so closing by the field itself does not
    // announce the change twice.
    switch (kind) {
    case Sheet::queryPlan:
        if (showingQueryPlan_) setShowingQueryPlan(false);
        break;
    case Sheet::queryHistory:
        if (showingQueryHistory_) setShowingQueryHistory(false);
        break;
    case Sheet::savedQueries:
        if (showingSavedQueries_) setShowingSavedQueries(false);
        break;
    case Sheet::saveQuery:
        if (showingSaveQuery_) setShowingSaveQuery(false);
        break;
    case Sheet::databaseTransfer:
        if (showingDatabaseTransfer_) setShowingDatabaseTransfer(false);
        break;
    case Sheet::schemaEditor:
        if (schemaEditorTarget_) setSchemaEditorTarget(std::nullopt);
        break;
    case Sheet::connectionEditor:
        if (showingEditor_) setShowingEditor(false);
        break;
    }
}

} // namespace velmora
