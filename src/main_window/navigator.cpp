/*
 * Builds the main window's left column: a two-segment switch over a stack holding two lists, the
 * administration pages grouped by section, and the schema tree above the saved connections. Clicks
 * only write to the MainView (navigator mode, administration page). The navigator then follows the
 * view's navigatorModeChanged and administrationPageChanged signals through syncMode and
 * syncAdministrationRows, each also run once at the end of the constructor. Administration rows
 * are kept in an array indexed by page value, so a page's row is found without a search. edit
 * fills the view's editing fields from a profile and the password store before presenting the
 * connection editor sheet.
 */
#include "main_window/navigator.h"

#include "main_window/connection_list.h"
#include "main_window/main_view.h"
#include "main_window/schema_tree.h"
#include "model/database_model.h"
#include "model/password_store.h"
#include "widgets/colour_scheme.h"
#include "widgets/dividers.h"
#include "widgets/symbol_icons.h"
#include "widgets/vl.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {
namespace {

// These are both the button group's ids and the values of the view's navigatorMode, so a clicked
// id can be handed to the view unchanged.
constexpr int kAdministrationMode = 0;
constexpr int kSchemasMode = 1;

// One administration page: its symbol and title, filled with a light tint of the accent colour
// while its page is the one shown.
class AdministrationRow : public QAbstractButton {
public:
    // Shared by sizeHint, minimumSizeHint and paintEvent, so the space a row asks for matches
    // where its icon and title are drawn.
    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 7;
    static constexpr int iconSize = 16;
    static constexpr int iconGap = 6;
    static constexpr qreal cornerRadius = 5;

    AdministrationRow(VelmoraAdminPage page, QWidget *parent) : QAbstractButton(parent), page_(page)
    {
        setObjectName(QStringLiteral("administrationRow"));
        setText(page.title());
        setAccessibleName(page.title());
        // Tinted with the ButtonText colour the row's palette has when it is built.
        setIcon(SymbolIcons::icon(page.icon(), palette().color(QPalette::ButtonText)));
        setFont(uiFont(13));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Reachable with Tab; no focus policy here takes focus from a click.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        // Set before any setHighlighted call, because setHighlighted returns early for an
        // unchanged value and would never write false.
        setProperty("highlighted", false);
    }

    VelmoraAdminPage page() const { return page_; }
    bool highlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted)
    {
        // Repeated syncs with the same page then cost no repaint.
        if (highlighted == highlighted_) return;
        highlighted_ = highlighted;
        // Readable from outside, for assistive tools and tests, without reaching into the class.
        setProperty("highlighted", highlighted);
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // For example, a title 100 pixels wide in a font 16 pixels high asks for 2*8 + 16 + 6 +
        // 100 = 138 by max(16, 16) + 2*7 = 30.
        return QSize(2 * horizontalPadding + iconSize + iconGap + metrics.horizontalAdvance(text()),
                     qMax(iconSize, metrics.height()) + 2 * verticalPadding);
    }

    // The navigator may be narrower than a long title: the title is cut, the row stays.
    QSize minimumSizeHint() const override
    {
        // Padding and icon only, 32 pixels wide, with no room kept for the gap or the title.
        return QSize(2 * horizontalPadding + iconSize, sizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (highlighted_) {
            QColor fill = palette().color(QPalette::Highlight);
            // A faint tint of the highlight colour over a rounded rectangle the full size of the
            // row.
            fill.setAlphaF(0.18f);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
            painter.fillPath(shape, fill);
        }
        const QRect inner = rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
        // Centred vertically in the padded area, then moved down by one pixel.
        icon().paint(&painter, QRect(inner.left(), inner.center().y() - iconSize / 2 + 1, iconSize, iconSize));
        const QRect title = inner.adjusted(iconSize + iconGap, 0, 0, 0);
        painter.setPen(palette().color(QPalette::ButtonText));
        // Elided to the width left after the icon, so a narrow navigator shows the title with an
        // ellipsis instead of clipping it.
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, title.width()));
        // paintEvent draws everything itself, so the style's focus frame is added here for
        // keyboard users.
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }

private:
    VelmoraAdminPage page_;
    bool highlighted_ = false;
};

// The secondary colour comes from the parent's palette, which is read through the pointer, so a
// parent is required.
QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(uiFont(11, QFont::Bold));
    QPalette secondary = label->palette();
    secondary.setColor(QPalette::WindowText, secondaryText(parent->palette()));
    label->setPalette(secondary);
    return label;
}

// A title in a full-width band of the header colour.
QWidget *sectionHeader(const QString &title, QWidget *parent, const char *name)
{
    auto *band = new QWidget(parent);
    band->setObjectName(QLatin1String(name));
    band->setFixedHeight(Navigator::sectionHeaderHeight);
    fillWithFixedColour(band, VL::header());
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(12, 0, 12, 0);
    auto *label = sectionTitle(title, band);
    label->setObjectName(QStringLiteral("sectionTitle"));
    row->addWidget(label);
    row->addStretch(1);
    return band;
}

// A checkable half of the two-way switch; the button group makes the two halves exclusive.
QToolButton *segment(const QString &title, const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(title);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Both halves share the width; a long caption is cut rather than widening the navigator.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    button->setMinimumWidth(40);
    return button;
}

} // namespace

const std::array<Navigator::Section, 2> &Navigator::administrationSections()
{
    // Built on the first call and kept. The titles are stored untranslated and passed through tr()
    // where they are shown; the context string matches this class, so that tr() finds them.
    static const std::array<Section, 2> sections = {
        Section{QT_TRANSLATE_NOOP("velmora::Navigator", "MANAGEMENT"),
                {VelmoraAdminPage::serverStatus, VelmoraAdminPage::clientConnections, VelmoraAdminPage::users,
                 VelmoraAdminPage::variables, VelmoraAdminPage::serverLogs}},
        Section{QT_TRANSLATE_NOOP("velmora::Navigator", "PERFORMANCE"),
                {VelmoraAdminPage::dashboard, VelmoraAdminPage::performanceReports, VelmoraAdminPage::slowQueries,
                 VelmoraAdminPage::tableIO, VelmoraAdminPage::innodbMetrics, VelmoraAdminPage::innodbLocks,
                 VelmoraAdminPage::connectionStatistics, VelmoraAdminPage::performanceSchema}},
    };
    return sections;
}

Navigator::Navigator(MainView &view, DatabaseModel &model, QWidget *parent) : QWidget(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("navigator"));
    fillWithFixedColour(this, VL::sidebar());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    picker_ = new QWidget(this);
    picker_->setObjectName(QStringLiteral("navigatorPicker"));
    picker_->setAccessibleName(tr("Navigator"));
    auto *segments = new QHBoxLayout(picker_);
    segments->setContentsMargins(pickerPadding, pickerPadding, pickerPadding, pickerPadding);
    segments->setSpacing(0);
    administrationMode_ = segment(tr("Administration"), "administrationModeButton", picker_);
    schemasMode_ = segment(tr("Schemas"), "schemasModeButton", picker_);
    // The ids given here arrive in idClicked and are passed straight to the view's
    // setNavigatorMode.
    auto *group = new QButtonGroup(picker_);
    group->setExclusive(true);
    group->addButton(administrationMode_, kAdministrationMode);
    group->addButton(schemasMode_, kSchemasMode);
    segments->addWidget(administrationMode_, 1);
    segments->addWidget(schemasMode_, 1);
    column->addWidget(picker_);
    // The view owns the mode: the switch reports the click, and the checked halves and the visible
    // list are set again by syncMode once the view announces the change.
    connect(group, &QButtonGroup::idClicked, this, [this](int mode) { view_.setNavigatorMode(mode); });

    lists_ = new QStackedWidget(this);
    // The order in which the lists join the stack does not matter, because syncMode selects a list
    // by its widget, not by its index.
    administrationNavigator_ = buildAdministrationNavigator();
    schemasNavigator_ = buildSchemasNavigator();
    lists_->addWidget(administrationNavigator_);
    lists_->addWidget(schemasNavigator_);
    column->addWidget(lists_, 1);

    connect(&view_, &MainView::navigatorModeChanged, this, &Navigator::syncMode);
    connect(&view_, &MainView::administrationPageChanged, this, &Navigator::syncAdministrationRows);
    // The signals only report later changes, so the initial mode and highlight are applied here.
    syncMode();
    syncAdministrationRows();
}

QWidget *Navigator::buildSchemasNavigator()
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("schemasNavigator"));
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(pane);
    header->setObjectName(QStringLiteral("schemasHeader"));
    header->setFixedHeight(schemasHeaderHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 0);
    auto *title = new QLabel(tr("SCHEMAS"), header);
    title->setObjectName(QStringLiteral("schemasTitle"));
    title->setFont(uiFont(11, QFont::Bold));
    row->addWidget(title);
    row->addStretch(1);
    refresh_ = new QToolButton(header);
    refresh_->setObjectName(QStringLiteral("refreshSchemasButton"));
    refresh_->setAutoRaise(true);
    refresh_->setIcon(SymbolIcons::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText)));
    refresh_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The symbol is the whole label; the name is only for assistive technology.
    refresh_->setAccessibleName(tr("Refresh"));
    // Reloads the database list on the model directly; the view does not take part.
    connect(refresh_, &QToolButton::clicked, &model_, &DatabaseModel::loadDatabases);
    row->addWidget(refresh_);
    column->addWidget(header);

    column->addWidget(divider(Qt::Horizontal, pane));
    schemaTree_ = new SchemaTree(view_, model_, pane);
    column->addWidget(schemaTree_, 1);
    column->addWidget(divider(Qt::Horizontal, pane));
    column->addWidget(sectionHeader(tr("MYSQL CONNECTIONS"), pane, "connectionsHeader"));
    connectionList_ = new ConnectionList(model_, pane);
    // A connection row's edit request goes through edit, which prepares the view's editing state.
    connect(connectionList_, &ConnectionList::editRequested, this, &Navigator::edit);
    column->addWidget(connectionList_);
    return pane;
}

QWidget *Navigator::buildAdministrationNavigator()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("administrationNavigator"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the content leave their backgrounds unfilled, so the navigator's sidebar
    // fill shows behind the rows.
    scroll->viewport()->setAutoFillBackground(false);

    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    for (const Section &section : administrationSections()) {
        auto *title = sectionTitle(tr(section.title), content);
        title->setObjectName(QStringLiteral("administrationSectionTitle"));
        title->setContentsMargins(0, 12, 0, 4);
        column->addWidget(title);
        for (VelmoraAdminPage page : section.pages) {
            auto *row = new AdministrationRow(page, content);
            // Indexed by the page's value, the same index that administrationRow reads.
            administrationRows_[std::size_t(page.value())] = row;
            // Only the view's page is set here; the row's highlight follows from
            // administrationPageChanged.
            connect(row, &QAbstractButton::clicked, this, [this, page] { view_.setAdministrationPage(page); });
            column->addWidget(row);
        }
    }
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QAbstractButton *Navigator::administrationRow(VelmoraAdminPage page) const
{
    return administrationRows_[std::size_t(page.value())];
}

void Navigator::syncMode()
{
    // Any value but the administration list's shows the schemas.
    const bool administration = view_.navigatorMode() == kAdministrationMode;
    administrationMode_->setChecked(administration);
    schemasMode_->setChecked(!administration);
    lists_->setCurrentWidget(administration ? administrationNavigator_ : schemasNavigator_);
}

void Navigator::syncAdministrationRows()
{
    // With no page shown the optional is empty, it equals no page, and every row loses its
    // highlight.
    const std::optional<VelmoraAdminPage> &shown = view_.administrationPage();
    for (QAbstractButton *button : administrationRows_) {
        // The array is filled only with AdministrationRow objects made in
        // buildAdministrationNavigator, which makes this cast valid.
        auto *row = static_cast<AdministrationRow *>(button);
        row->setHighlighted(shown == row->page());
    }
}

void Navigator::edit(const ConnectionProfile &profile)
{
    // A copy first: `profile` may be an element of the list the signals below refresh.
    const ConnectionProfile copy = profile;
    // The copy is stored twice: once as the profile the editor changes and once as its original.
    view_.setEditing(copy);
    view_.setEditingOriginal(copy);
    const PasswordStore::Lookup stored = PasswordStore::lookup(copy.id);
    view_.setEditingPassword(QString::fromStdString(stored.password));
    // Kept stays true until the editor's password field writes through its binding, which sets it
    // to false.
    view_.setEditingPasswordKept(true);
    // The editor shows the password as unreadable only while kept is still true, so it stops once
    // the user types a new password.
    view_.setEditingPasswordUnreadable(stored.outcome == PasswordStore::Lookup::Outcome::unreadable);
    // Presented last, because the editor sheet is built from the editing fields set above.
    view_.setPresenting(MainView::Sheet::connectionEditor, true);
}

} // namespace velmora
