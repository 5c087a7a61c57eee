#include "main_window/main_view.h"

#include "admin/velmora_administration_view.h"
#include "main_window/action_output.h"
#include "main_window/main_toolbar.h"
#include "main_window/navigator.h"
#include "main_window/query_tab_bar.h"
#include "main_window/query_toolbar.h"
#include "main_window/results_panel.h"
#include "main_window/sql_editor_pane.h"
#include "main_window/sql_text_view.h"
#include "main_window/status_bar.h"
#include "model/database_model.h"
#include "model/displayed_rows.h"
#include "model/file_chooser.h"
#include "model/profile_edit.h"
#include "widgets/dividers.h"
#include "widgets/vl.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLayout>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {
namespace {

QSplitter *splitter(Qt::Orientation orientation, QWidget *parent, const char *name)
{
    auto *split = new QSplitter(orientation, parent);
    split->setObjectName(QLatin1String(name));
    // A collapsible pane could be dragged to nothing, past its minimum size.
    split->setChildrenCollapsible(false);
    return split;
}

} // namespace

MainView::MainView(DatabaseModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("mainView"));
    setMinimumSize(minimumContentWidth, minimumContentHeight);
    setAutoFillBackground(true);
    connectResultState();
    buildLayout();
    syncWorkspace();

    // The window content is recomputed after any published change of the model, and with it
    // the colour scheme is read again.
    for (auto signal : {&DatabaseModel::profilesChanged, &DatabaseModel::queryHistoryChanged,
                        &DatabaseModel::savedQueriesChanged, &DatabaseModel::selectedIDChanged,
                        &DatabaseModel::queryTabsChanged, &DatabaseModel::activeQueryIDChanged,
                        &DatabaseModel::sqlChanged, &DatabaseModel::resultChanged, &DatabaseModel::databasesChanged,
                        &DatabaseModel::schemaTablesChanged, &DatabaseModel::schemaViewsChanged,
                        &DatabaseModel::schemaColumnsChanged, &DatabaseModel::selectedDatabaseChanged,
                        &DatabaseModel::queryDurationTextChanged, &DatabaseModel::isRunningChanged,
                        &DatabaseModel::statusChanged})
        connect(&model_, signal, this, &MainView::scheduleRebuild);

    // A shown administration page follows the selected profile.
    const auto handProfile = [this] {
        if (administrationView_) administrationView_->setProfile(model_.selected());
    };
    connect(&model_, &DatabaseModel::selectedIDChanged, this, handProfile);
    connect(&model_, &DatabaseModel::profilesChanged, this, handProfile);

    applyColourScheme();

    // Sees the execute key before a focused text editor can take it as a line break.
    qApp->installEventFilter(this);
}

MainView::~MainView()
{
    qApp->removeEventFilter(this);
    // Sheets are children of this view; their close handlers must not run into a half-destroyed
    // view while they are deleted with it.
    for (QPointer<QDialog> &sheet : sheets_)
        if (sheet) sheet->disconnect(this);
}

template <typename T>
void MainView::assign(T &field, const T &value, void (MainView::*changed)())
{
    field = value;
    emit(this->*changed)();
    scheduleRebuild();
}

// --- view state ------------------------------------------------------------------------------

void MainView::setSelectedSQL(const QString &text)
{
    setSelection(EditorSelection(text));
}

void MainView::setSelection(const EditorSelection &selection)
{
    assign(selection_, selection, &MainView::selectedSQLChanged);
}

void MainView::setResultFilter(const QString &filter)
{
    assign(resultFilter_, filter, &MainView::resultFilterChanged);
}

void MainView::setResultSortColumn(int column)
{
    assign(resultSortColumn_, column, &MainView::resultSortColumnChanged);
}

void MainView::setResultSortAscending(bool ascending)
{
    assign(resultSortAscending_, ascending, &MainView::resultSortAscendingChanged);
}

void MainView::setHiddenResultColumns(const QSet<int> &columns)
{
    assign(hiddenResultColumns_, columns, &MainView::hiddenResultColumnsChanged);
}

void MainView::setResultPage(int page)
{
    assign(resultPage_, page, &MainView::resultPageChanged);
}

void MainView::setSchemaEditorTarget(const std::optional<SchemaEditorTarget> &target)
{
    assign(schemaEditorTarget_, target, &MainView::schemaEditorTargetChanged);
    emit sheetPresentationChanged(Sheet::schemaEditor);
    syncSheet(Sheet::schemaEditor);
}

void MainView::setNewSavedQueryName(const QString &name)
{
    assign(newSavedQueryName_, name, &MainView::newSavedQueryNameChanged);
}

void MainView::setEditing(const ConnectionProfile &profile)
{
    assign(editing_, profile, &MainView::editingChanged);
}

void MainView::setEditingOriginal(const std::optional<ConnectionProfile> &profile)
{
    assign(editingOriginal_, profile, &MainView::editingOriginalChanged);
}

void MainView::setEditingPassword(const QString &password)
{
    assign(editingPassword_, password, &MainView::editingPasswordChanged);
}

void MainView::setEditingPasswordKept(bool kept)
{
    assign(editingPasswordKept_, kept, &MainView::editingPasswordKeptChanged);
}

void MainView::setEditingPasswordUnreadable(bool unreadable)
{
    assign(editingPasswordUnreadable_, unreadable, &MainView::editingPasswordUnreadableChanged);
}

void MainView::setExpandedSchemas(const QSet<QString> &names)
{
    assign(expandedSchemas_, names, &MainView::expandedSchemasChanged);
}

void MainView::setExpandedTableFolders(const QSet<QString> &names)
{
    assign(expandedTableFolders_, names, &MainView::expandedTableFoldersChanged);
}

void MainView::setSelectedTableName(const std::optional<QString> &key)
{
    assign(selectedTableName_, key, &MainView::selectedTableNameChanged);
}

void MainView::setOutputExpanded(bool expanded)
{
    assign(outputExpanded_, expanded, &MainView::outputExpandedChanged);
    syncActionOutput();
}

void MainView::setNavigatorMode(int mode)
{
    assign(navigatorMode_, mode, &MainView::navigatorModeChanged);
}

void MainView::setAdministrationPage(const std::optional<VelmoraAdminPage> &page)
{
    assign(administrationPage_, page, &MainView::administrationPageChanged);
    syncWorkspace();
}

// --- actions ---------------------------------------------------------------------------------

void MainView::closeAdministration()
{
    setAdministrationPage(std::nullopt);
    setNavigatorMode(1);
    focusEditor();
}

void MainView::focusEditor()
{
    if (!sqlEditor_ || !editorMayTakeFocus()) return;
    if (SQLTextView *text = sqlEditor_->textView(); text->isVisible()) {
        text->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A workspace just added to the layout is shown only once the event loop runs, by a call
    // queued before this one: the focus follows it there. Whatever takes the focus meanwhile
    // keeps it.
    QMetaObject::invokeMethod(
        this,
        [this, focused = QPointer<QWidget>(QApplication::focusWidget())] {
            if (QApplication::focusWidget() != focused || !sqlEditor_ || !editorMayTakeFocus()) return;
            if (SQLTextView *text = sqlEditor_->textView(); text->isVisible()) text->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

bool MainView::editorMayTakeFocus() const
{
    for (const QPointer<QDialog> &sheet : sheets_)
        if (sheet && sheet->isVisible()) return false;
    // The administration view's sheets and the file panels are not in the table above.
    if (const QWidget *modal = QApplication::activeModalWidget(); modal && modal->window() != window()) {
        if (modal->windowModality() == Qt::ApplicationModal) return false;
        if (const QWidget *over = modal->parentWidget(); over && over->window() == window()) return false;
    }
    return true;
}

void MainView::saveEditedConnection()
{
    model_.save(ProfileEdit{editingOriginal_, editing_},
                editingPasswordKept_ ? std::nullopt : std::optional(editingPassword_.toStdString()));
    setPresenting(Sheet::connectionEditor, false);
}

QString MainView::planStatement() const
{
    // Only tells a blank selection from a real one; a real one goes out as it is.
    return selection_.isBlank() ? model_.sql() : selection_.text();
}

// --- layout ----------------------------------------------------------------------------------

void MainView::buildLayout()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    mainToolbar_ = new MainToolbar(*this, model_, this);
    column->addWidget(mainToolbar_);
    QWidget *toolbarSeparator = borderLine(Qt::Horizontal, this);
    toolbarSeparator->setObjectName(QStringLiteral("toolbarSeparator"));
    column->addWidget(toolbarSeparator);

    navigatorSplit_ = splitter(Qt::Horizontal, this, "navigatorSplit");
    navigator_ = new Navigator(*this, model_, navigatorSplit_);
    navigator_->setMinimumWidth(navigatorMinimumWidth);
    navigator_->setMaximumWidth(navigatorMaximumWidth);
    navigatorSplit_->addWidget(navigator_);

    workspace_ = new QWidget(navigatorSplit_);
    workspace_->setObjectName(QStringLiteral("workspace"));
    workspace_->setMinimumWidth(workspaceMinimumWidth);
    workspaceLayout_ = new QVBoxLayout(workspace_);
    workspaceLayout_->setContentsMargins(0, 0, 0, 0);
    workspaceLayout_->setSpacing(0);
    navigatorSplit_->addWidget(workspace_);

    // Window resizing goes to the workspace; the navigator keeps its width until dragged.
    navigatorSplit_->setStretchFactor(0, 0);
    navigatorSplit_->setStretchFactor(1, 1);
    navigatorSplit_->setSizes({navigatorIdealWidth, minimumContentWidth - navigatorIdealWidth});
    column->addWidget(navigatorSplit_, 1);

    statusBar_ = new StatusBar(model_, this);
    column->addWidget(statusBar_);
}

void MainView::syncWorkspace()
{
    if (administrationPage_) {
        // Another page for a shown administration view keeps that view and its own state.
        if (administrationView_) {
            administrationView_->setPage(*administrationPage_);
            return;
        }
        keepSplitSizes();
        retire(sqlWorkspace_);
        sqlWorkspace_ = nullptr;
        queryTabBar_ = nullptr;
        queryToolbar_ = nullptr;
        editorSplit_ = nullptr;
        sqlEditor_ = nullptr;
        bottomWorkspace_ = nullptr;
        resultsPanel_ = nullptr;
        actionOutput_ = nullptr;
        administrationView_ = new VelmoraAdministrationView(*administrationPage_, model_.selected(),
                                                            [this] { closeAdministration(); }, workspace_);
        workspaceLayout_->addWidget(administrationView_);
    } else {
        if (sqlWorkspace_) return;
        retire(administrationView_);
        administrationView_ = nullptr;
        buildSqlWorkspace();
    }
}

void MainView::buildSqlWorkspace()
{
    sqlWorkspace_ = new QWidget(workspace_);
    sqlWorkspace_->setObjectName(QStringLiteral("sqlWorkspace"));
    auto *column = new QVBoxLayout(sqlWorkspace_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    queryTabBar_ = new QueryTabBar(*this, model_, sqlWorkspace_);
    column->addWidget(queryTabBar_);
    column->addWidget(divider(Qt::Horizontal, sqlWorkspace_));
    queryToolbar_ = new QueryToolbar(*this, model_, sqlWorkspace_);
    column->addWidget(queryToolbar_);
    column->addWidget(divider(Qt::Horizontal, sqlWorkspace_));

    editorSplit_ = splitter(Qt::Vertical, sqlWorkspace_, "editorSplit");
    sqlEditor_ = new SQLEditorPane(*this, model_, editorSplit_);
    sqlEditor_->setMinimumHeight(editorMinimumHeight);
    editorSplit_->addWidget(sqlEditor_);

    // The bottom workspace sets no minimum of its own: its panels already need more than
    // bottomWorkspaceMinimumHeight, and a smaller explicit minimum would let the divider squeeze
    // them below theirs.
    bottomWorkspace_ = splitter(Qt::Vertical, editorSplit_, "bottomWorkspace");
    resultsPanel_ = new ResultsPanel(*this, model_, bottomWorkspace_);
    resultsPanel_->setMinimumHeight(resultsMinimumHeight);
    bottomWorkspace_->addWidget(resultsPanel_);
    bottomWorkspace_->setStretchFactor(0, 1);
    editorSplit_->addWidget(bottomWorkspace_);
    column->addWidget(editorSplit_, 1);

    workspaceLayout_->addWidget(sqlWorkspace_);
    syncActionOutput();
    // Given before the splitters are first laid out, the sizes hold as long as the workspace is
    // as large as when they were taken.
    if (!editorSplitSizes_.isEmpty()) editorSplit_->setSizes(editorSplitSizes_);
    if (bottomWorkspaceSizes_.size() == bottomWorkspace_->count()) bottomWorkspace_->setSizes(bottomWorkspaceSizes_);
}

void MainView::keepSplitSizes()
{
    // A workspace never laid out has no positions worth keeping.
    const auto laidOut = [](const QList<int> &sizes) {
        return std::any_of(sizes.begin(), sizes.end(), [](int size) { return size > 0; });
    };
    if (editorSplit_ && laidOut(editorSplit_->sizes())) editorSplitSizes_ = editorSplit_->sizes();
    if (bottomWorkspace_ && laidOut(bottomWorkspace_->sizes())) bottomWorkspaceSizes_ = bottomWorkspace_->sizes();
}

void MainView::syncActionOutput()
{
    if (!bottomWorkspace_) return;
    if (outputExpanded_ && !actionOutput_) {
        actionOutput_ = new ActionOutput(*this, model_, bottomWorkspace_);
        actionOutput_->setMinimumHeight(actionOutputMinimumHeight);
        bottomWorkspace_->addWidget(actionOutput_);
        bottomWorkspace_->setStretchFactor(1, 0);
    } else if (!outputExpanded_ && actionOutput_) {
        // The collapse control lives in the panel itself, so it goes away later, not now.
        retire(actionOutput_);
        actionOutput_ = nullptr;
    }
}

void MainView::retire(QWidget *widget)
{
    if (!widget) return;
    // The widget may be the sender of the signal being handled (the administration view's
    // "SQL Editor" button, the output panel's collapse button): delete it once that returns.
    widget->hide();
    if (QWidget *owner = widget->parentWidget(); owner && owner->layout()) owner->layout()->removeWidget(widget);
    widget->deleteLater();
}

void MainView::updateMinimumSize()
{
    // Never smaller than the window's fixed minimum, nor than its panels' own minimums added
    // up: the SQL workspace with the action output needs more height than the fixed minimum,
    // and squeezing it would cut panels off instead of letting the divider stop.
    if (!layout()) return;
    const QSize wanted = QSize(minimumContentWidth, minimumContentHeight).expandedTo(layout()->minimumSize());
    if (wanted != minimumSize()) setMinimumSize(wanted);
}

bool MainView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) updateMinimumSize();
    return handled;
}

void MainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateMinimumSize();
    startupLoad();
}

// --- colour scheme ---------------------------------------------------------------------------

void MainView::scheduleRebuild()
{
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QMetaObject::invokeMethod(this, &MainView::rebuild, Qt::QueuedConnection);
}

void MainView::rebuild()
{
    rebuildQueued_ = false;
    applyColourScheme();
    emit contentRecomputed();
}

void MainView::applyColourScheme()
{
    const ColourScheme scheme = preferredColourScheme();
    if (scheme == colourScheme_ && testAttribute(Qt::WA_SetPalette)) return;
    colourScheme_ = scheme;
    setPalette(schemePalette(scheme));
}

// --- execute key -----------------------------------------------------------------------------

bool MainView::isExecuteKey(QObject *watched, QEvent *event) const
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !isVisible() || widget->window() != window() || !window()->isActiveWindow()) return false;
    return mainToolbar_ && mainToolbar_->executeAction()->isEnabled();
}

bool MainView::eventFilter(QObject *watched, QEvent *event)
{
    if (isExecuteKey(watched, event)) {
        if (event->type() == QEvent::ShortcutOverride) {
            // Left unaccepted, the override tells Qt that no widget wants the key for itself, so
            // the window's shortcut runs instead of a text editor inserting a line break.
            event->ignore();
            return true;
        }
        // The shortcut did not take the key (it would never reach a widget otherwise): run
        // Execute here rather than let the editor see it.
        mainToolbar_->executeAction()->trigger();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
