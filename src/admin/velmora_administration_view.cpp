/*
 * The administration screen is stacked from top to bottom: a header, a main area that switches
 * between loading, failure, no data, counters and result grid, a guidance caption, a sample bar,
 * slots for page-specific controls, and a footer. The view keeps no state of its own beyond its
 * widgets; AdministrationController holds it all. The view forwards user input to the controller
 * and redraws from it through four sync methods. Each sync method is connected to the controller
 * signals whose state it reads, and each runs once at construction. Loading begins on the first
 * show rather than at construction. On destruction the view cuts every connection from the
 * controller before releasing it.
 */
#include "admin/velmora_administration_view.h"

#include "admin/accounts/account_controls.h"
#include "admin/accounts/grants_sheet.h"
#include "admin/accounts/velmora_account_manager_view.h"
#include "admin/administration_controller.h"
#include "admin/dashboard/counter_grid.h"
#include "admin/dashboard/velmora_inline_performance_dashboard.h"
#include "admin/sessions/session_controls.h"
#include "admin/sessions/termination_confirmation.h"
#include "admin/trends/velmora_diagnostic_trends_view.h"
#include "model/locale_dates.h"
#include "widgets/collapsible_button.h"
#include "widgets/colour_scheme.h"
#include "widgets/content_unavailable_view.h"
#include "widgets/dividers.h"
#include "widgets/elided_label.h"
#include "widgets/give_way_row.h"
#include "widgets/result_grid.h"
#include "widgets/sheet.h"
#include "widgets/sheet_text.h"
#include "widgets/symbol_icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace velmora {
namespace {

// Text styles of the screen, in layout points.
constexpr qreal kPageTitle = 22;
constexpr qreal kHeadline = 13;
constexpr qreal kCaption = 10;
// The page symbol is drawn at this pixel size, centred in a label fixed to the wider
// kPageSymbolFrame width.
constexpr int kPageSymbolSize = 27;
constexpr int kPageSymbolFrame = 40;
constexpr int kSampleSymbolSize = 14;
// The filter's widths through the header stages: 175 at full width, 110 once filterShortens
// applies, and 70 once filterNarrows applies.
constexpr int kFilterWidth = 175;
constexpr int kFilterShortWidth = 110;
constexpr int kFilterNarrowestWidth = 70;

// The order in which the header makes room when the screen is narrow: the filter shortens, the
// buttons keep only their symbols, the filter narrows further, and the page's title elides last.
enum HeaderStage { filterShortens = 1, buttonsCollapse, filterNarrows, titleElides };
// The footer keeps this fixed height whatever its labels contain.
constexpr int kFooterHeight = 30;

// A header button that shows only its symbol when the header is short of width; its tooltip
// names it then.
CollapsibleButton *symbolButton(const QString &text, const QString &symbol, QWidget *parent, const char *name)
{
    // Text sits beside the icon while there is room; the tooltip set below repeats the text so the
    // button is still named once only its symbol shows.
    auto *button = new CollapsibleButton(Qt::ToolButtonTextBesideIcon, parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(text);
    button->setIcon(SymbolIcons::icon(symbol));
    button->setProperty("symbol", symbol);
    return button;
}

// A label created with the given font and object name; its text is set by the caller.
ElidedLabel *elidedLabel(const QFont &font, QWidget *parent, const char *name)
{
    auto *label = new ElidedLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    return label;
}

// A bare placeholder widget; the attach methods later give it a layout and the page's controls.
QWidget *emptySlot(QWidget *parent, const char *name)
{
    auto *slot = new QWidget(parent);
    slot->setObjectName(QLatin1String(name));
    return slot;
}

// These two pages show the counter grid and inline dashboard instead of the result grid; they also
// hide the filter and the sample bar.
bool isCounterPage(VelmoraAdminPage page)
{
    return page == VelmoraAdminPage::serverStatus || page == VelmoraAdminPage::dashboard;
}

} // namespace

// Only the main area gets stretch 1, so it takes all spare height while the header, captions, bars
// and footer keep their natural heights.
VelmoraAdministrationView::VelmoraAdministrationView(VelmoraAdminPage page, std::optional<ConnectionProfile> profile,
                                                     std::function<void()> close, QWidget *parent)
    : QWidget(parent), controller_(new AdministrationController(page, std::move(profile))), close_(std::move(close))
{
    setObjectName(QStringLiteral("administrationView"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildHeader());
    root->addWidget(divider(Qt::Horizontal, this));
    root->addWidget(buildMainArea(), 1);

    // Starts empty; syncBelowResult fills it and hides it for pages without guidance.
    guidance_ = plainLabel(QString(), uiFont(kCaption), this, "guidanceLabel");
    guidance_->setWordWrap(true);
    guidance_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    guidance_->setContentsMargins(16, 8, 16, 8);
    makeSecondary(guidance_);
    root->addWidget(guidance_);
    root->addWidget(buildSampleBar());
    // Filled by the page's own controls; they carry their own padding.
    processControlsSlot_ = emptySlot(this, "processControlsSlot");
    root->addWidget(processControlsSlot_);
    accountControlsSlot_ = emptySlot(this, "accountControlsSlot");
    root->addWidget(accountControlsSlot_);
    // Both attach calls need the slot widgets created just above, because each installs a layout
    // on its slot.
    attachSessionControls();
    attachAccountControls();
    root->addWidget(divider(Qt::Horizontal, this));
    root->addWidget(buildFooter());

    AdministrationController *c = controller_;
    // Each sync method listens only to the signals whose state it reads; for example, pageChanged
    // reaches the header, main area and below-result syncs, and resultChanged reaches the main
    // area, below-result and footer syncs.
    for (auto signal : {&AdministrationController::pageChanged, &AdministrationController::profileChanged,
                        &AdministrationController::loadingChanged, &AdministrationController::searchTextChanged,
                        &AdministrationController::autoRefreshChanged})
        connect(c, signal, this, &VelmoraAdministrationView::syncHeader);
    for (auto signal : {&AdministrationController::pageChanged, &AdministrationController::resultChanged,
                        &AdministrationController::loadingChanged, &AdministrationController::errorMessageChanged,
                        &AdministrationController::searchTextChanged})
        connect(c, signal, this, &VelmoraAdministrationView::syncMainArea);
    for (auto signal : {&AdministrationController::pageChanged, &AdministrationController::profileChanged,
                        &AdministrationController::resultChanged, &AdministrationController::errorMessageChanged,
                        &AdministrationController::diagnosticSamplesChanged})
        connect(c, signal, this, &VelmoraAdministrationView::syncBelowResult);
    for (auto signal : {&AdministrationController::resultChanged, &AdministrationController::lastUpdatedChanged})
        connect(c, signal, this, &VelmoraAdministrationView::syncFooter);

    // Run once by hand so the widgets show the controller's current state before any signal
    // arrives.
    syncHeader();
    syncMainArea();
    syncBelowResult();
    syncFooter();
    // The sheets are bound last, after every widget they might sit over already exists.
    attachAccountManager();
    attachTrendsSheet();
}

VelmoraAdministrationView::~VelmoraAdministrationView()
{
    // A confirmed termination still running is sent to its end; nothing on the screen (its
    // sheets and controls included) follows the controller any more.
    disconnect(controller_, nullptr, nullptr, nullptr);
    // Called only after the disconnect above, so anything the controller emits from here on
    // reaches no slot of this view.
    controller_->release();
}

QToolButton *VelmoraAdministrationView::sqlEditorButton() const
{
    return sqlEditorButton_;
}

VelmoraAdminPage VelmoraAdministrationView::page() const
{
    return controller_->page();
}

void VelmoraAdministrationView::setPage(VelmoraAdminPage page)
{
    // The main window hands the page again on every redraw; only a new one restarts the loads.
    if (page == controller_->page()) return;
    controller_->setPage(page);
}

const std::optional<ConnectionProfile> &VelmoraAdministrationView::profile() const
{
    return controller_->profile();
}

void VelmoraAdministrationView::setProfile(std::optional<ConnectionProfile> profile)
{
    // An equal profile is ignored, just like an unchanged page, so handing the same profile again
    // does not restart anything.
    if (profile == controller_->profile()) return;
    controller_->setProfile(std::move(profile));
}

void VelmoraAdministrationView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows, for example after the view is hidden and shown again, do not restart loading;
    // constructing the view alone never loads.
    if (firstShown_) return;
    firstShown_ = true;
    controller_->start();
}

void VelmoraAdministrationView::startRefresh()
{
    // The shared entry point for the Refresh button, the Retry action and the account manager's
    // reload callback.
    controller_->refresh();
}

void VelmoraAdministrationView::attachAccountManager()
{
    AdministrationController *c = controller_;
    bindSheet(
        this, c, &AdministrationController::showingAccountManagerChanged,
        Binding<bool>([c] { return c->showingAccountManager(); }, [c](bool on) { c->setShowingAccountManager(on); }),
        [this, c]() -> QDialog * {
            // Without a profile the sheet has nothing to offer, yet it still opens and closes.
            return c->profile() ? new VelmoraAccountManagerView(*c->profile(), c->selectedAccount(), this)
                                : new QDialog(this);
        },
        // One reload shows the accounts as they are now; auto-refresh stays as it was.
        [this] { startRefresh(); });
}

void VelmoraAdministrationView::attachTrendsSheet()
{
    AdministrationController *c = controller_;
    // Each presentation starts afresh, with no metric chosen.
    BoundSheet *trends = bindSheet(
        this, c, &AdministrationController::showingTrendsChanged,
        Binding<bool>([c] { return c->showingTrends(); }, [c](bool on) { c->setShowingTrends(on); }),
        [this, c]() -> QDialog * { return new VelmoraDiagnosticTrendsView(c->page(), c->diagnosticSamples(), this); });
    const auto feed = [c, trends] {
        // While no trends sheet is presented, sheet() yields something other than a trends view,
        // and qobject_cast returns null, so the feed does nothing.
        if (auto *sheet = qobject_cast<VelmoraDiagnosticTrendsView *>(trends->sheet()))
            sheet->setContent(c->page(), c->diagnosticSamples());
    };
    // The screen keeps refreshing underneath the sheet; its samples show there at once.
    connect(controller_, &AdministrationController::diagnosticSamplesChanged, this, feed);
    // A page change also feeds the sheet, so its title and samples follow the new page while it
    // stays open.
    connect(controller_, &AdministrationController::pageChanged, this, feed);
}

// --- building ----------------------------------------------------------------------------------

QWidget *VelmoraAdministrationView::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto *row = new GiveWayRow(header);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);

    icon_ = new QLabel(header);
    icon_->setObjectName(QStringLiteral("pageIcon"));
    icon_->setFixedWidth(kPageSymbolFrame);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);

    auto *titles = new QWidget(header);
    titles->setObjectName(QStringLiteral("headerTitles"));
    auto *lines = new QVBoxLayout(titles);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(3);
    connection_ = elidedLabel(uiFont(kCaption), titles, "connectionLabel");
    makeSecondary(connection_);
    lines->addWidget(connection_);
    title_ = elidedLabel(uiFont(kPageTitle, QFont::DemiBold), titles, "pageTitle");
    lines->addWidget(title_);
    // The titles are given the last stage and a minimum width of 0, so they elide only after
    // everything else in the header has given way.
    row->addShrinking(titles, titleElides, 0);
    // The stretch pushes the filter, checkbox and buttons to the right edge.
    row->addStretch();

    filter_ = new QLineEdit(header);
    filter_->setObjectName(QStringLiteral("filterField"));
    filter_->setPlaceholderText(tr("Filter results"));
    row->addShrinking(filter_, filterShortens, kFilterShortWidth, kFilterWidth);
    row->narrowFurther(filter_, filterNarrows, kFilterNarrowestWidth);
    // textEdited fires only on user edits, not on setText, so syncHeader writing the controller's
    // text back does not echo it to the controller again.
    connect(filter_, &QLineEdit::textEdited, controller_, &AdministrationController::setSearchText);

    autoRefresh_ = new QCheckBox(tr("Auto-refresh"), header);
    autoRefresh_->setObjectName(QStringLiteral("autoRefreshCheckBox"));
    autoRefresh_->setToolTip(tr("Refresh every five seconds"));
    // toggled also fires on setChecked, which is why syncHeader blocks this checkbox's signals
    // while mirroring the controller.
    connect(autoRefresh_, &QCheckBox::toggled, controller_, &AdministrationController::setAutoRefresh);
    row->addWidget(autoRefresh_);

    refresh_ = symbolButton(tr("Refresh"), QStringLiteral("arrow.clockwise"), header, "refreshButton");
    // Refresh goes through startRefresh rather than straight to the controller, the same path
    // Retry and the account manager use.
    connect(refresh_, &QToolButton::clicked, this, &VelmoraAdministrationView::startRefresh);
    row->addCollapsing(refresh_, buttonsCollapse);

    sqlEditorButton_ = symbolButton(tr("SQL Editor"), QStringLiteral("chevron.left.forwardslash.chevron.right"), header,
                                    "sqlEditorButton");
    connect(sqlEditorButton_, &QToolButton::clicked, this, [this] {
        // The owner usually replaces this view in response; it must do so with deleteLater.
        if (close_) close_();
    });
    row->addCollapsing(sqlEditorButton_, buttonsCollapse);
    return header;
}

QWidget *VelmoraAdministrationView::buildMainArea()
{
    mainStack_ = new QStackedWidget(this);
    mainStack_->setObjectName(QStringLiteral("mainArea"));

    auto *loading = new QWidget(mainStack_);
    loading->setObjectName(QStringLiteral("loadingPlaceholder"));
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    auto *indicator = new QProgressBar(loading);
    indicator->setObjectName(QStringLiteral("loadingIndicator"));
    indicator->setRange(0, 0); // indeterminate
    indicator->setTextVisible(false);
    indicator->setFixedSize(120, 8);
    loadingColumn->addWidget(indicator, 0, Qt::AlignHCenter);
    // The text is set by syncMainArea each time the loading page shows, naming the current page.
    loadingLabel_ = plainLabel(QString(), font(), loading, "loadingLabel");
    makeSecondary(loadingLabel_);
    loadingColumn->addWidget(loadingLabel_, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);

    failure_ = new ContentUnavailableView(QStringLiteral("exclamationmark.triangle"), QString(), QString(), mainStack_);
    failure_->setObjectName(QStringLiteral("failurePlaceholder"));
    // Retry runs an ordinary refresh; whether the failure page stays is then decided again by
    // mainArea.
    failure_->setAction(tr("Retry"), [this] { startRefresh(); });

    // Fixed text, shown whenever the result has no columns and nothing is loading or failed.
    noData_ = new ContentUnavailableView(QStringLiteral("tablecells"), tr("No Data"),
                                         tr("The server did not return any columns."), mainStack_);
    noData_->setObjectName(QStringLiteral("noDataPlaceholder"));

    resultGrid_ = new NativeResultGrid(mainStack_);
    resultGrid_->setObjectName(QStringLiteral("resultGrid"));

    // In the order of MainArea.
    for (QWidget *page : {loading, static_cast<QWidget *>(failure_), static_cast<QWidget *>(noData_),
                          buildCounters(), static_cast<QWidget *>(resultGrid_)})
        mainStack_->addWidget(page);
    // The stack indexes must equal the MainArea values, because syncMainArea selects a page with
    // int(area).
    return mainStack_;
}

QWidget *VelmoraAdministrationView::buildCounters()
{
    countersScroll_ = new QScrollArea(mainStack_);
    countersScroll_->setObjectName(QStringLiteral("countersScroll"));
    // With widgetResizable, the content is sized to the viewport width, and the horizontal scroll
    // bar is turned off, so the counters scroll only vertically.
    countersScroll_->setWidgetResizable(true);
    countersScroll_->setFrameShape(QFrame::NoFrame);
    countersScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *content = new QWidget(countersScroll_);
    content->setObjectName(QStringLiteral("countersContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(18);
    // Redrawn from the kept samples whenever they change, whichever page produced them.
    auto *dashboard = new VelmoraInlinePerformanceDashboard(content);
    // The dashboard is seeded with the current samples so it is not empty before the first
    // samplesChanged signal.
    dashboard->setSamples(controller_->diagnosticSamples());
    // Using the dashboard as the connection context drops the connection if the dashboard is
    // destroyed.
    connect(controller_, &AdministrationController::diagnosticSamplesChanged, dashboard,
            [this, dashboard] { dashboard->setSamples(controller_->diagnosticSamples()); });
    column->addWidget(dashboard);
    column->addWidget(plainLabel(tr("Server counters"), uiFont(kHeadline, QFont::DemiBold), content, "countersHeading"));
    counterGrid_ = new CounterGrid(content);
    column->addWidget(counterGrid_);
    // The trailing stretch keeps the dashboard and counters at the top when they are shorter than
    // the viewport.
    column->addStretch(1);
    countersScroll_->setWidget(content);
    return countersScroll_;
}

QWidget *VelmoraAdministrationView::buildSampleBar()
{
    sampleBar_ = new QWidget(this);
    sampleBar_->setObjectName(QStringLiteral("sampleBar"));
    auto *row = new GiveWayRow(sampleBar_);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(12);

    auto *count = new QWidget(sampleBar_);
    count->setObjectName(QStringLiteral("sampleCount"));
    auto *label = new QHBoxLayout(count);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(4);
    auto *symbol = new QLabel(count);
    symbol->setObjectName(QStringLiteral("sampleSymbol"));
    // The symbol is tinted once, at build time, with the secondary text colour of the current
    // palette.
    symbol->setPixmap(
        SymbolIcons::icon(QStringLiteral("chart.xyaxis.line"), secondaryText(palette())).pixmap(kSampleSymbolSize));
    label->addWidget(symbol);
    sampleCount_ = plainLabel(QString(), font(), count, "sampleCountLabel");
    makeSecondary(sampleCount_);
    label->addWidget(sampleCount_);
    row->addWidget(count);

    QPushButton *trends = sheetButton(tr("View Trends…"), sampleBar_, "viewTrendsButton");
    // The button only sets the controller flag; the sheet opens through the binding made in
    // attachTrendsSheet.
    connect(trends, &QPushButton::clicked, this, [this] { controller_->setShowingTrends(true); });
    row->addWidget(trends);
    QPushButton *clear = sheetButton(tr("Clear Samples"), sampleBar_, "clearSamplesButton");
    connect(clear, &QPushButton::clicked, controller_, &AdministrationController::clearSamples);
    row->addWidget(clear);
    row->addStretch();
    ElidedLabel *note = elidedLabel(uiFont(kCaption), sampleBar_, "samplesNoteLabel");
    note->setText(tr("Samples are kept in memory for this screen only"));
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    makeSecondary(note);
    // The note is the first item in this row to give way and may shrink to nothing, eliding its
    // text as the bar narrows.
    row->addShrinking(note, 1, 0);
    return sampleBar_;
}

QWidget *VelmoraAdministrationView::buildFooter()
{
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setFixedHeight(kFooterHeight);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 0, 16, 0);
    updated_ = plainLabel(QString(), uiFont(kCaption), footer, "updatedLabel");
    makeSecondary(updated_);
    row->addWidget(updated_);
    row->addStretch(1);
    rowCount_ = plainLabel(QString(), uiFont(kCaption), footer, "rowCountLabel");
    makeSecondary(rowCount_);
    row->addWidget(rowCount_);
    return footer;
}

void VelmoraAdministrationView::attachSessionControls()
{
    auto *layout = new QVBoxLayout(processControlsSlot_);
    layout->setContentsMargins(0, 0, 0, 0);
    // The session controls fill the slot; the slot's visibility, and so theirs, is decided by
    // syncBelowResult.
    layout->addWidget(new SessionControls(controller_, processControlsSlot_));
    // Parented to the view but added to no layout.
    new TerminationConfirmation(controller_, this);
}

void VelmoraAdministrationView::attachAccountControls()
{
    auto *layout = new QHBoxLayout(accountControlsSlot_);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(new AccountControls(controller_, accountControlsSlot_));
    // Parented to the view and, like the termination confirmation, placed in no layout.
    new GrantsSheet(controller_, this);
}

// --- following the state -----------------------------------------------------------------------

bool VelmoraAdministrationView::showsCounters() const
{
    // Decided by the controller's current page alone, not by the result.
    return isCounterPage(controller_->page());
}

VelmoraAdministrationView::MainArea VelmoraAdministrationView::mainArea() const
{
    const AdministrationController &c = *controller_;
    // The loading page shows only while no columns are held, so a reload over an existing result,
    // such as an auto-refresh, keeps the old rows on screen. Precedence is: loading with no
    // columns, then any error (even with an old result kept), then no columns, then counters or
    // grid by page.
    if (c.loading() && c.result().columns.empty()) return MainArea::loading;
    if (c.errorMessage()) return MainArea::failure;
    if (c.result().columns.empty()) return MainArea::noData;
    return showsCounters() ? MainArea::counters : MainArea::grid;
}

void VelmoraAdministrationView::syncHeader()
{
    const AdministrationController &c = *controller_;
    const VelmoraAdminPage page = c.page();
    const QIcon blue = SymbolIcons::bundledIcon(page.icon(), systemBlue());
    // Prefers the bundled symbol tinted system blue and falls back to the plain symbol when no
    // bundled one exists.
    const QIcon symbol = blue.isNull() ? SymbolIcons::icon(page.icon()) : blue;
    icon_->setPixmap(symbol.pixmap(kPageSymbolSize, kPageSymbolSize));
    // Without a profile, the connection line reads "No Connection".
    connection_->setText(c.profile() ? QString::fromStdString(c.profile()->name) : tr("No Connection"));
    title_->setText(page.title());
    // Counter pages hide the filter, since it filters only the result grid.
    filter_->setVisible(!showsCounters());
    // Only a change from elsewhere is written back, so typing keeps its cursor.
    if (filter_->text() != c.searchText()) filter_->setText(c.searchText());
    {
        // Blocks toggled while mirroring, so setChecked does not call setAutoRefresh back on the
        // controller.
        const QSignalBlocker blocker(autoRefresh_);
        autoRefresh_->setChecked(c.autoRefresh());
    }
    // Disabled while a load is running, so a second refresh cannot start on top of it.
    refresh_->setEnabled(!c.loading());
}

void VelmoraAdministrationView::syncMainArea()
{
    const AdministrationController &c = *controller_;
    const QString title = c.page().title();
    const MainArea area = mainArea();
    switch (area) {
    case MainArea::loading:
        loadingLabel_->setText(tr("Loading %1…").arg(title));
        break;
    case MainArea::failure:
        failure_->setTitle(tr("Unable to Load %1").arg(title));
        // The dereference holds because mainArea returns failure only when errorMessage has a
        // value.
        failure_->setDescription(*c.errorMessage());
        break;
    case MainArea::counters:
        counterGrid_->setResult(c.result());
        break;
    case MainArea::grid: {
        // The filtered row indices are copied into shared storage, and the slice spans all of
        // them; for example, 40 rows with 3 matching the filter give a slice from 0 to 3.
        auto order = std::make_shared<const std::vector<std::uint32_t>>(c.filteredRows());
        const std::size_t count = order->size();
        resultGrid_->setContent(c.result(), RowSlice{std::move(order), 0, count}, {});
        break;
    }
    case MainArea::noData:
        // The no-data page has fixed text, so there is nothing to update here.
        break;
    }
    mainStack_->setCurrentIndex(int(area));
}

void VelmoraAdministrationView::syncBelowResult()
{
    const AdministrationController &c = *controller_;
    const VelmoraAdminPage page = c.page();
    const std::optional<QString> guidance = c.diagnosticGuidance();
    guidance_->setText(guidance.value_or(QString()));
    guidance_->setVisible(guidance.has_value());

    const std::size_t samples = c.diagnosticSamples().size();
    // For example, slowQueries with 0 samples hides the bar, and so does serverStatus with
    // samples, because counter pages show their samples in the inline dashboard instead.
    sampleBar_->setVisible(c.supportsTrends() && samples > 0 && !showsCounters());
    // The count is shown as "%1 samples" for every number, including 1.
    sampleCount_->setText(tr("%1 samples").arg(samples));

    // The session controls appear only on the Client Connections page.
    processControlsSlot_->setVisible(page == VelmoraAdminPage::clientConnections);
    // Only accounts the Users page itself listed; a failed load of it shows none, even though
    // the result of an earlier load is kept.
    accountControlsSlot_->setVisible(page == VelmoraAdminPage::users && !c.errorMessage() && !c.accounts().empty());
}

void VelmoraAdministrationView::syncFooter()
{
    const AdministrationController &c = *controller_;
    // Before the first successful load, lastUpdated is empty and the footer reads "Not loaded".
    updated_->setText(c.lastUpdated() ? tr("Updated %1").arg(mediumTime(*c.lastUpdated())) : tr("Not loaded"));
    // Counts every row of the result, not only the rows that pass the filter.
    rowCount_->setText(tr("%1 rows").arg(c.result().rows.size()));
}

} // namespace velmora
