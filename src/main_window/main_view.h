#pragma once

#include "admin/velmora_admin_page.h"
#include "main_window/editor_selection.h"
#include "schema_editor/schema_editor_target.h"
#include "widgets/colour_scheme.h"
#include "wire/connection_profile.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QSplitter;
class QVBoxLayout;

namespace velmora {

class ActionOutput;
class DatabaseModel;
class DisplayedRows;
class MainToolbar;
class Navigator;
class QueryTabBar;
class QueryToolbar;
class FileChooser;
class ResultsPanel;
class SQLEditorPane;
class StatusBar;
class VelmoraAdministrationView;

// The content of the main window: toolbar, navigator and workspace split, status bar, and the
// sheets and alert presented over it. It owns the window's whole view state (the fields below,
// never persisted) and works on the one model the application hands it; it never makes a model
// of its own.
//
// Every field has a change signal emitted on every assignment. What the window presents over its
// content is one table keyed by the sheet (main_view_sheets.cpp): `presenting(sheet)` says
// whether it is up, `setPresenting` puts it up or takes it down, and however a sheet closes its
// presentation returns to false. The schema editor alone is presented by a field that carries
// data, its target. Child views are created in place and replaced when the workspace switches,
// so reach them through the accessors rather than keeping pointers.
class MainView : public QWidget {
    Q_OBJECT

public:
    // Layout figures, in pixels.
    static constexpr int minimumContentWidth = 800;
    static constexpr int minimumContentHeight = 520;
    static constexpr int navigatorMinimumWidth = 180;
    static constexpr int navigatorIdealWidth = 250;
    static constexpr int navigatorMaximumWidth = 420;
    static constexpr int workspaceMinimumWidth = 480;
    static constexpr int editorMinimumHeight = 150;
    static constexpr int bottomWorkspaceMinimumHeight = 150;
    static constexpr int resultsMinimumHeight = 230;
    static constexpr int actionOutputMinimumHeight = 90;

    // Rows per page of the results panel.
    static constexpr int resultPageSize = 1000;

    // What the window presents over its content. A new sheet is one more name here and one more
    // row in the sheet table.
    enum class Sheet {
        queryPlan,
        queryHistory,
        savedQueries,
        saveQuery, // the "Save SQL Query" alert
        databaseTransfer,
        schemaEditor, // presented by schemaEditorTarget
        connectionEditor, // keep last: it counts the sheets
    };
    Q_ENUM(Sheet)
    static constexpr std::size_t sheetCount = std::size_t(Sheet::connectionEditor) + 1;

    explicit MainView(DatabaseModel &model, QWidget *parent = nullptr);
    ~MainView() override;

    DatabaseModel &model() const { return model_; }

    // --- view state ------------------------------------------------------------------------
    // The editor's selection, read as it is now.
    QString selectedSQL() const { return selection_.text(); }
    const EditorSelection &selection() const { return selection_; }
    void setSelectedSQL(const QString &text);
    void setSelection(const EditorSelection &selection);
    const QString &resultFilter() const { return resultFilter_; }
    void setResultFilter(const QString &filter);
    int resultSortColumn() const { return resultSortColumn_; }
    void setResultSortColumn(int column);
    bool resultSortAscending() const { return resultSortAscending_; }
    void setResultSortAscending(bool ascending);
    const QSet<int> &hiddenResultColumns() const { return hiddenResultColumns_; }
    void setHiddenResultColumns(const QSet<int> &columns);
    int resultPage() const { return resultPage_; }
    void setResultPage(int page);
    // A target presents the schema editor for it; one with a new identity replaces the editor on
    // screen with a fresh one.
    const std::optional<SchemaEditorTarget> &schemaEditorTarget() const { return schemaEditorTarget_; }
    void setSchemaEditorTarget(const std::optional<SchemaEditorTarget> &target);
    const QString &newSavedQueryName() const { return newSavedQueryName_; }
    void setNewSavedQueryName(const QString &name);
    const ConnectionProfile &editing() const { return editing_; }
    void setEditing(const ConnectionProfile &profile);
    // The profile as Edit Connection filled the editor with it; none for New Connection. Saving
    // hands the model only the fields that differ from it, so what another window stored in the
    // others meanwhile stays.
    const std::optional<ConnectionProfile> &editingOriginal() const { return editingOriginal_; }
    void setEditingOriginal(const std::optional<ConnectionProfile> &profile);
    const QString &editingPassword() const { return editingPassword_; }
    void setEditingPassword(const QString &password);
    // True while the password field has not been touched since the editor was filled: saving
    // then leaves the keyring as it is (another window may have stored a password meanwhile).
    // Typing in the field, clearing it included, ends it.
    bool editingPasswordKept() const { return editingPasswordKept_; }
    void setEditingPasswordKept(bool kept);
    // The edited profile's stored password could not be read (not UTF-8 text, or a keyring that
    // refused), so the field is empty: while it is untouched, it says that the stored one stays.
    bool editingPasswordUnreadable() const { return editingPasswordUnreadable_; }
    void setEditingPasswordUnreadable(bool unreadable);
    const QSet<QString> &expandedSchemas() const { return expandedSchemas_; }
    void setExpandedSchemas(const QSet<QString> &names);
    const QSet<QString> &expandedTableFolders() const { return expandedTableFolders_; }
    void setExpandedTableFolders(const QSet<QString> &names);
    const std::optional<QString> &selectedTableName() const { return selectedTableName_; }
    void setSelectedTableName(const std::optional<QString> &key);
    bool outputExpanded() const { return outputExpanded_; }
    void setOutputExpanded(bool expanded);
    int navigatorMode() const { return navigatorMode_; }
    void setNavigatorMode(int mode);
    const std::optional<VelmoraAdminPage> &administrationPage() const { return administrationPage_; }
    void setAdministrationPage(const std::optional<VelmoraAdminPage> &page);

    // --- sheets (main_view_sheets.cpp) -------------------------------------------------------
    // Whether the sheet is up: from the presentation that builds it afresh until it closes,
    // however it closes (its own Close, Done or Cancel, Escape, the save actions, or
    // setPresenting(sheet, false)). Presenting a sheet that is up keeps the one on screen. The
    // schema editor is put up only by a target (setSchemaEditorTarget); here it can be taken down.
    bool presenting(Sheet kind) const;
    void setPresenting(Sheet kind, bool presenting);

    // --- actions the window hands its children ---------------------------------------------
    // The administration view's close action: back to the SQL workspace and the schema list,
    // with the keyboard focus in the editor.
    void closeAdministration();
    // Gives the SQL editor the keyboard focus, as a tabbed editor does when it shows a tab, while
    // the SQL workspace is up and no sheet or dialog holds this window. In a window that is not
    // the active one the editor only becomes its focus widget, which has the keys once the window
    // is activated. A workspace built just now is shown by its layout later: the focus waits for it.
    void focusEditor();
    // The connection editor's save action: stores what the user changed of `editingOriginal` in
    // `editing`, and `editingPassword` unless the field was left untouched, through the model,
    // then closes the editor.
    void saveEditedConnection();
    // What the plan sheet explains: the selection unless it is blank, else the whole editor text.
    QString planStatement() const;

    // --- results (main_view_results.cpp) ----------------------------------------------------
    // The rows of the model's result that match `resultFilter`, ordered by `resultSortColumn`
    // and `resultSortAscending`, as indices into the result's rows: every page, not only the
    // one shown. Worked out again only after one of those inputs changed.
    std::shared_ptr<const std::vector<std::uint32_t>> displayedRows() const;
    // Asks for a destination and writes the displayed rows there as CSV, every column included;
    // the outcome goes to the model's status line.
    void exportResultCSV();
    // Stands for the export's save panel; tests give paths.
    void setResultFileChooser(std::unique_ptr<FileChooser> chooser);

    // --- the parts of the window -------------------------------------------------------------
    MainToolbar *mainToolbar() const { return mainToolbar_; }
    StatusBar *statusBar() const { return statusBar_; }
    QSplitter *navigatorSplit() const { return navigatorSplit_; }
    Navigator *navigator() const { return navigator_; }
    QWidget *workspace() const { return workspace_; }
    // Exactly one of these two is present at a time.
    VelmoraAdministrationView *administrationView() const { return administrationView_; }
    QWidget *sqlWorkspace() const { return sqlWorkspace_; }
    // Children of the SQL workspace: null while an administration page is shown.
    QueryTabBar *queryTabBar() const { return queryTabBar_; }
    QueryToolbar *queryToolbar() const { return queryToolbar_; }
    QSplitter *editorSplit() const { return editorSplit_; }
    SQLEditorPane *sqlEditor() const { return sqlEditor_; }
    QSplitter *bottomWorkspace() const { return bottomWorkspace_; }
    ResultsPanel *resultsPanel() const { return resultsPanel_; }
    // Null also once the panel has been collapsed.
    ActionOutput *actionOutput() const { return actionOutput_; }

    // The sheet or alert on screen for `kind`, or null.
    QDialog *sheet(Sheet kind) const;
    // The colour scheme last applied.
    ColourScheme colourScheme() const { return colourScheme_; }

signals:
    void selectedSQLChanged();
    void resultFilterChanged();
    void resultSortColumnChanged();
    void resultSortAscendingChanged();
    void hiddenResultColumnsChanged();
    void resultPageChanged();
    void schemaEditorTargetChanged();
    // Every assignment of a sheet's presentation, the schema editor's target included.
    void sheetPresentationChanged(MainView::Sheet kind);
    void newSavedQueryNameChanged();
    void editingChanged();
    void editingOriginalChanged();
    void editingPasswordChanged();
    void editingPasswordKeptChanged();
    void editingPasswordUnreadableChanged();
    void expandedSchemasChanged();
    void expandedTableFoldersChanged();
    void selectedTableNameChanged();
    void outputExpandedChanged();
    void navigatorModeChanged();
    void administrationPageChanged();
    // The window content was recomputed after a change of the model or of the fields above:
    // children that read a preference at each rebuild read it again now.
    void contentRecomputed();
    // A new result, filter or order: the displayed rows are others now.
    void displayedRowsChanged();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    template <typename T>
    void assign(T &field, const T &value, void (MainView::*changed)());

    void buildLayout();
    void syncWorkspace();
    void buildSqlWorkspace();
    void keepSplitSizes();
    void syncActionOutput();
    void retire(QWidget *widget);
    bool editorMayTakeFocus() const;
    void updateMinimumSize();

    // Colour scheme and the deferred re-reading of the preference behind it.
    void scheduleRebuild();
    void rebuild();
    void applyColourScheme();

    // Sheets (main_view_sheets.cpp): the table, and keeping the dialogs on screen in step with it.
    struct SheetEntry;
    static const SheetEntry &sheetEntry(Sheet kind);
    void syncSheet(Sheet kind);
    QDialog *buildSaveQueryAlert();
    void sheetFinished(Sheet kind, QDialog *dialog, int result);
    void startupLoad();

    // Results state (main_view_results.cpp).
    void connectResultState();
    void resultArrived();
    void keepResultPageInRange();

    // Command-Return equivalent.
    bool isExecuteKey(QObject *watched, QEvent *event) const;

    DatabaseModel &model_;

    EditorSelection selection_;
    QString resultFilter_;
    int resultSortColumn_ = 0;
    bool resultSortAscending_ = true;
    QSet<int> hiddenResultColumns_;
    int resultPage_ = 0;
    std::array<bool, sheetCount> presenting_{};
    std::optional<SchemaEditorTarget> schemaEditorTarget_;
    QString newSavedQueryName_;
    ConnectionProfile editing_;
    std::optional<ConnectionProfile> editingOriginal_;
    QString editingPassword_;
    bool editingPasswordKept_ = false;
    bool editingPasswordUnreadable_ = false;
    QSet<QString> expandedSchemas_;
    QSet<QString> expandedTableFolders_;
    std::optional<QString> selectedTableName_;
    bool outputExpanded_ = true;
    int navigatorMode_ = 1;
    std::optional<VelmoraAdminPage> administrationPage_ = VelmoraAdminPage::dashboard;

    MainToolbar *mainToolbar_ = nullptr;
    StatusBar *statusBar_ = nullptr;
    QSplitter *navigatorSplit_ = nullptr;
    Navigator *navigator_ = nullptr;
    QWidget *workspace_ = nullptr;
    QVBoxLayout *workspaceLayout_ = nullptr;
    VelmoraAdministrationView *administrationView_ = nullptr;
    QWidget *sqlWorkspace_ = nullptr;
    QueryTabBar *queryTabBar_ = nullptr;
    QueryToolbar *queryToolbar_ = nullptr;
    QSplitter *editorSplit_ = nullptr;
    SQLEditorPane *sqlEditor_ = nullptr;
    QSplitter *bottomWorkspace_ = nullptr;
    ResultsPanel *resultsPanel_ = nullptr;
    ActionOutput *actionOutput_ = nullptr;

    // Where the editor and results dividers stood when the SQL workspace was last taken down,
    // so that coming back from an administration page finds them there again (never stored).
    QList<int> editorSplitSizes_;
    QList<int> bottomWorkspaceSizes_;

    std::array<QPointer<QDialog>, sheetCount> sheets_;
    ColourScheme colourScheme_ = ColourScheme::light;
    bool rebuildQueued_ = false;
    bool startupLoadDone_ = false;

    std::unique_ptr<DisplayedRows> displayedRows_;
    std::unique_ptr<FileChooser> resultFileChooser_;
};

} // namespace velmora
