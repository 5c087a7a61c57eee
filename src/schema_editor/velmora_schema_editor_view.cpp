/*
 * Builds the schema editor sheet around one SchemaEditorController it owns, and keeps every widget
 * in step with that controller through its change signals. The constructor builds the header, the
 * outcome line, the metadata tabs (existing tables only), the editor and the buttons. It then
 * connects the signals to four sync methods and calls each of them once, so the widgets start from
 * the controller's current state. Typing flows from the editor into setProposedSQL; templates flow
 * back through syncEditor, which remembers the last text it put in so that exact text is what gets
 * sent. Execution passes through at most one confirmation box at a time, and loading starts on the
 * first show.
 */
#include "schema_editor/velmora_schema_editor_view.h"

#include "schema_editor/schema_editor_controller.h"
#include "schema_editor/schema_grid.h"
#include "widgets/colour_scheme.h"
#include "widgets/document_text.h"
#include "widgets/exact_text_view.h"
#include "widgets/sheet.h"
#include "widgets/sheet_text.h"
#include "widgets/symbol_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmora {
namespace {

using TextStyle::body;
using TextStyle::caption;
using TextStyle::headline;
using TextStyle::title2;

} // namespace

VelmoraSchemaEditorView::VelmoraSchemaEditorView(std::optional<ConnectionProfile> profile, SchemaEditorTarget target,
                                                 QWidget *parent)
    : QDialog(parent), controller_(new SchemaEditorController(std::move(profile), std::move(target), this))
{
    setObjectName(QStringLiteral("schemaEditorView"));
    setWindowTitle(controller_->target().table ? tr("Table Schema Editor") : tr("Create Table"));
    setMinimumSize(820, 620);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(12);
    root->addWidget(buildHeader());
    root->addWidget(buildOutcomeLine());
    // A new table builds no tabs, so tabs_, columns_, indexes_ and ddl_ stay null; syncMetadata
    // checks tabs_ for this case.
    if (controller_->target().table) root->addWidget(buildTabs(), 1);
    root->addWidget(buildEditor(), 1);
    root->addWidget(buildButtons());

    SchemaEditorController *c = controller_;
    // Both outcome signals lead to syncOutcome; setOutcome assigns both fields before emitting, so
    // each call sees a matching message and flag.
    connect(c, &SchemaEditorController::messageChanged, this, &VelmoraSchemaEditorView::syncOutcome);
    connect(c, &SchemaEditorController::successfulChanged, this, &VelmoraSchemaEditorView::syncOutcome);
    for (auto signal : {&SchemaEditorController::columnsChanged, &SchemaEditorController::indexesChanged,
                        &SchemaEditorController::originalDDLChanged})
        connect(c, signal, this, &VelmoraSchemaEditorView::syncMetadata);
    connect(c, &SchemaEditorController::proposedSQLChanged, this, &VelmoraSchemaEditorView::syncEditor);
    // The buttons also follow the text, because Execute needs a statement other than white space.
    connect(c, &SchemaEditorController::proposedSQLChanged, this, &VelmoraSchemaEditorView::syncButtons);
    connect(c, &SchemaEditorController::busyChanged, this, &VelmoraSchemaEditorView::syncButtons);
    // No signal fires until the controller changes something, so the initial state is drawn here
    // by hand.
    syncOutcome();
    syncMetadata();
    syncEditor();
    syncButtons();
}

VelmoraSchemaEditorView::~VelmoraSchemaEditorView() = default;

const std::optional<ConnectionProfile> &VelmoraSchemaEditorView::profile() const
{
    return controller_->profile();
}

const SchemaEditorTarget &VelmoraSchemaEditorView::target() const
{
    return controller_->target();
}

void VelmoraSchemaEditorView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show loads; hiding and showing the sheet again does not repeat the queries,
    // but Reload does.
    if (firstShown_) return;
    firstShown_ = true;
    // The returned task is not awaited here; it proceeds on its own and reports only through the
    // controller's signals.
    controller_->load();
}

// --- building ----------------------------------------------------------------------------------

QWidget *VelmoraSchemaEditorView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *symbol = new QLabel(header);
    symbol->setPixmap(SymbolIcons::icon(QStringLiteral("tablecells.badge.ellipsis")).pixmap(22, 22));
    row->addWidget(symbol);
    // The title follows the target alone: a sheet for a new table keeps its title after the
    // table exists.
    row->addWidget(plainLabel(controller_->target().table ? tr("Table Schema Editor") : tr("Create Table"),
                             uiFont(title2, QFont::Bold), header, "titleLabel"));
    row->addStretch(1);
    QLabel *database = plainLabel(controller_->target().database, font(), header, "databaseLabel");
    makeSecondary(database);
    row->addWidget(database);
    QPushButton *close = sheetButton(tr("Close"), header, "closeButton");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return header;
}

QWidget *VelmoraSchemaEditorView::buildOutcomeLine()
{
    outcome_ = new QWidget(this);
    outcome_->setObjectName(QStringLiteral("outcomeLine"));
    auto *row = new QHBoxLayout(outcome_);
    row->setContentsMargins(0, 0, 0, 0);
    outcomeSymbol_ = new QLabel(outcome_);
    outcomeSymbol_->setObjectName(QStringLiteral("outcomeSymbol"));
    row->addWidget(outcomeSymbol_, 0, Qt::AlignTop);
    // Starts empty; syncOutcome keeps the whole line hidden until the controller holds a message.
    outcomeText_ = plainLabel(QString(), font(), outcome_, "outcomeLabel");
    outcomeText_->setWordWrap(true);
    outcomeText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(outcomeText_, 1);
    return outcome_;
}

QWidget *VelmoraSchemaEditorView::buildTabs()
{
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("metadataTabs"));
    tabs_->setMinimumHeight(180);
    columns_ = new SchemaGrid(tabs_);
    columns_->setObjectName(QStringLiteral("columnsGrid"));
    indexes_ = new SchemaGrid(tabs_);
    indexes_->setObjectName(QStringLiteral("indexesGrid"));
    ddl_ = new ExactTextView(tabs_);
    ddl_->setObjectName(QStringLiteral("originalDDLView"));
    ddl_->setReadOnly(true);
    ddl_->setFont(monospacedFont(body));
    tabs_->addTab(columns_, tr("Columns"));
    tabs_->addTab(indexes_, tr("Indexes"));
    tabs_->addTab(ddl_, tr("Original DDL"));
    return tabs_;
}

QWidget *VelmoraSchemaEditorView::buildEditor()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *heading = new QHBoxLayout;
    heading->addWidget(plainLabel(tr("SQL schema changes"), uiFont(headline, QFont::DemiBold), section,
                                 "editorHeading"));
    heading->addStretch(1);
    QLabel *review = plainLabel(tr("Review before execution"), uiFont(caption), section, "reviewLabel");
    setTextColour(review, systemOrange());
    heading->addWidget(review);
    column->addLayout(heading);

    editor_ = new ExactTextView(section);
    editor_->setObjectName(QStringLiteral("ddlEditor"));
    editor_->setFont(monospacedFont(body));
    editor_->setMinimumHeight(160);
    editor_->setFrameShape(QFrame::NoFrame);
    QColor border = secondaryText(palette());
    // The border is the secondary text colour at 30% opacity, written as #AARRGGBB for the style
    // sheet.
    border.setAlphaF(0.3f);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit#ddlEditor { border: 1px solid %1; }")
                               .arg(border.name(QColor::HexArgb)));
    // The editor stays editable while a load or a statement runs.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = editorStatement();
        // The comparison ends the round trip: setProposedSQL emits proposedSQLChanged, and
        // syncEditor then finds the editor already matching and leaves it untouched.
        if (text != controller_->proposedSQL()) controller_->setProposedSQL(text);
    });
    column->addWidget(editor_, 1);
    return section;
}

QWidget *VelmoraSchemaEditorView::buildButtons()
{
    auto *buttons = new QWidget(this);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *note = plainLabel(tr("DDL may implicitly commit and cannot reliably be rolled back."), uiFont(caption),
                             buttons, "commitNote");
    makeSecondary(note);
    row->addWidget(note);
    row->addStretch(1);
    reload_ = sheetButton(tr("Reload"), buttons, "reloadButton");
    // For a new table, load puts the creation template back and replaces what was typed. For an
    // existing table, typed text stays and only the metadata and outcome are refreshed.
    connect(reload_, &QPushButton::clicked, this, [this] { controller_->load(); });
    row->addWidget(reload_);
    execute_ = sheetButton(tr("Execute DDL\u2026"), buttons, "executeButton");
    // The sheet's one emphasised button, filled only while it can be pressed; it answers no key
    // of its own.
    makeProminent(execute_);
    connect(execute_, &QPushButton::clicked, this, &VelmoraSchemaEditorView::confirmExecution);
    row->addWidget(execute_);
    return buttons;
}

void VelmoraSchemaEditorView::confirmExecution()
{
    // A second click while the box is open does nothing, so at most one confirmation exists at a
    // time.
    if (confirmation_) return;
    // The values 0 and 1 follow the order of the two buttons listed below; both the chosen index
    // and defaultButton are compared against them.
    enum { run, cancel };
    confirmation_ = openConfirmation(
        this,
        {.objectName = "confirmExecution",
         .title = tr("Execute schema modification?"),
         .text = tr("Execute schema modification?"),
         .informativeText = tr("This SQL changes the database schema and may implicitly commit. Verify "
                               "the statement and take a backup first."),
         .buttons = {{.text = tr("Execute SQL"),
                      .role = QMessageBox::DestructiveRole,
                      .objectName = "executeSQLButton",
                      .destructive = true},
                     {.objectName = "cancelButton", .standard = QMessageBox::Cancel}},
         // Cancel is the safe choice for Return and Escape alike.
         .defaultButton = cancel},
        this, [this](int chosen) {
            // Cleared before anything runs, so a later click can open a new confirmation even
            // while the statement is still executing.
            confirmation_ = nullptr;
            // The text run is the editor's text as it is now.
            if (chosen == run) controller_->executeDDL();
        });
}

// --- following the state -----------------------------------------------------------------------

void VelmoraSchemaEditorView::syncOutcome()
{
    const std::optional<QString> &message = controller_->message();
    // No message hides the whole line; after a successful load the message is cleared, so the line
    // disappears.
    outcome_->setVisible(message.has_value());
    if (!message) return;
    const bool succeeded = controller_->successful();
    const QColor colour = succeeded ? systemGreen() : systemRed();
    outcomeSymbol_->setPixmap(
        SymbolIcons::bundledIcon(succeeded ? QStringLiteral("checkmark.circle") : QStringLiteral("exclamationmark.triangle"),
                                 colour)
            .pixmap(16, 16));
    outcomeSymbol_->setProperty("succeeded", succeeded);
    outcomeText_->setText(*message);
    setTextColour(outcomeText_, colour);
}

void VelmoraSchemaEditorView::syncMetadata()
{
    if (!tabs_) return;
    columns_->setResult(controller_->columns());
    indexes_->setResult(controller_->indexes());
    // Compared first, so the view is rewritten only when the definition changed; during a load
    // this method runs once for each of the three metadata signals.
    if (ddl_->exactText() != controller_->originalDDL()) ddl_->setExactText(controller_->originalDDL());
}

QString VelmoraSchemaEditorView::editorStatement() const
{
    // Example: a template holding a carriage return reads back here with a line feed and equals
    // shownText_, so shownStatement_ with its carriage return is returned; one edit makes them
    // differ and the document text is sent instead.
    const QString text = documentText(*editor_->document());
    // A document holds every line break as its own kind, so a name holding a carriage return or
    // U+2029 reads back as a line feed; until the user changes it, the text put in is the one sent.
    return text == shownText_ ? shownStatement_ : text;
}

void VelmoraSchemaEditorView::syncEditor()
{
    // Only a text put in by the controller (a template) replaces the editor's; the user's own
    // typing is already there.
    const QString &proposed = controller_->proposedSQL();
    // When the editor already reads as the proposed text, as it does right after the user's own
    // typing, nothing is rewritten.
    if (editorStatement() == proposed) return;
    {
        // The controller holds this text already; it is not handed back as an edit.
        const QSignalBlocker quiet(editor_);
        editor_->setExactText(proposed);
    }
    // Read back after the write so it holds the document's reading rather than the proposed text;
    // editorStatement compares against exactly this.
    shownText_ = documentText(*editor_->document());
    shownStatement_ = proposed;
}

void VelmoraSchemaEditorView::syncButtons()
{
    reload_->setEnabled(!controller_->busy());
    // Reload needs only an idle controller; Execute also needs text other than white space.
    execute_->setEnabled(!controller_->busy() && controller_->hasStatement());
}

} // namespace velmora
