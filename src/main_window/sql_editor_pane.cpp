/*
 * Builds the SQL editor pane: a tinted error banner over a row that holds the line-number gutter,
 * two vertical border lines and the SQL text view. The text view reads and writes the model's SQL
 * and the main view's selection through bindings, and the pane keeps the rest in step from model
 * signals: a change of SQL re-shows the bound text, a failed run or a new result refreshes the
 * banner, and changes to schema names or to the selected database rebuild the completion list.
 * Each recompute of the main view re-reads the line-number preference. The constructor calls
 * refreshBanner and refreshGutter once, so the first state matches the model before any signal
 * arrives.
 */
#include "main_window/sql_editor_pane.h"

#include "main_window/line_number_gutter.h"
#include "main_window/main_view.h"
#include "main_window/sql_text_view.h"
#include "model/database_model.h"
#include "model/preferences.h"
#include "widgets/colour_scheme.h"
#include "widgets/dividers.h"
#include "widgets/symbol_icons.h"
#include "widgets/vl.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {
namespace {

constexpr int bannerPadding = 8;
constexpr int bannerIconSize = 14;
// Past this many lines the message scrolls inside the banner: a long server message must not
// push the editor out of its pane.
constexpr int bannerMaximumLines = 6;

// The banner's message: wrapped to the banner's width, selectable, and never taller than a few
// lines.
class BannerMessage : public QScrollArea {
public:
    // The scroll area takes the label as its widget. With no horizontal bar and a resizable
    // widget, the label always has the area's width, so only the vertical direction can scroll.
    // Neither the viewport nor the label paints a background, so the banner's red tint shows
    // through.
    BannerMessage(QLabel *label, QWidget *parent) : QScrollArea(parent), label_(label)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(label_);
        viewport()->setAutoFillBackground(false);
        label_->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // The label's wrapped height at this width, capped at bannerMaximumLines line spacings. For
    // example, with a 14-pixel line spacing the cap is 84, so a message that needs 200 pixels is
    // shown 84 high and scrolls.
    int heightForWidth(int width) const override
    {
        const int cap = bannerMaximumLines * label_->fontMetrics().lineSpacing();
        return std::min(cap, label_->heightForWidth(width));
    }
    // Both hints ask for the height at the current width, but never at less than 200 (or 50 for
    // the minimum). An area not yet laid out, whose width is 0, therefore does not report the
    // height of a label wrapped to almost nothing.
    QSize sizeHint() const override { return {200, heightForWidth(std::max(width(), 200))}; }
    QSize minimumSizeHint() const override { return {50, heightForWidth(std::max(width(), 50))}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // A new width changes how the message wraps, so updateGeometry makes the layout ask
        // heightForWidth again and the banner's height follows.
        QScrollArea::resizeEvent(event);
        updateGeometry();
    }

private:
    QLabel *label_;
};

} // namespace

SQLEditorPane::SQLEditorPane(MainView &view, DatabaseModel &model, QWidget *parent)
    : QWidget(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("sqlEditor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    banner_ = new QWidget(this);
    banner_->setObjectName(QStringLiteral("errorBanner"));
    // The banner's Window colour is the system red at 9% opacity, and autoFillBackground paints it
    // behind the icon and message.
    QPalette tint = banner_->palette();
    QColor red = systemRed();
    red.setAlphaF(0.09f);
    tint.setColor(QPalette::Window, red);
    banner_->setPalette(tint);
    banner_->setAutoFillBackground(true);
    auto *bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(bannerPadding, bannerPadding, bannerPadding, bannerPadding);
    bannerRow->setSpacing(8);
    bannerRow->setAlignment(Qt::AlignTop);
    auto *icon = new QLabel(banner_);
    icon->setObjectName(QStringLiteral("errorIcon"));
    icon->setPixmap(SymbolIcons::bundledIcon(QStringLiteral("exclamationmark.triangle.fill"), systemRed())
                        .pixmap(bannerIconSize, bannerIconSize));
    bannerRow->addWidget(icon, 0, Qt::AlignTop);
    // Created without a parent: the BannerMessage built below takes it as its scroll widget.
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("errorMessage"));
    message_->setTextFormat(Qt::PlainText); // the server's words, never markup
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    message_->setFont(mono);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Ignored horizontally, so a long unbroken message never widens the pane; the scroll area sets
    // its width instead.
    message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bannerRow->addWidget(new BannerMessage(message_, banner_), 1);
    column->addWidget(banner_);

    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("editorRow"));
    QPalette paper = row->palette();
    paper.setColor(QPalette::Window, Qt::white);
    row->setPalette(paper);
    row->setAutoFillBackground(true);
    // The banner's lines come first. The editor scrolls, so in a short pane the row gives up its
    // own minimum height instead of the layout squeezing both and cutting the message short; its
    // size hint still counts, so the split opens with the editor at its natural height.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    row->setMinimumHeight(1);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);

    // The text view gets and sets text and selection through these pairs. Setting the text writes
    // into the model, whose sqlChanged then comes back to showModelText. The lambdas capture
    // pointers, so the model and the main view must outlive the text view.
    text_ = new SQLTextView(
        Binding<QString>([model = &model_] { return model->sql(); },
                         [model = &model_](const QString &text) { model->setSql(text); }),
        Binding<EditorSelection>([view = &view_] { return view->selection(); },
                                 [view = &view_](const EditorSelection &selection) { view->setSelection(selection); }),
        completionNames(model_), row);
    // Starting from the active tab means a first sqlChanged from that same tab is taken in as an
    // undoable change.
    shownTab_ = model_.activeQueryID();
    gutter_ = new LineNumberGutter(text_, row);
    gutterLine_ = borderLine(Qt::Vertical, row);
    gutterLine_->setObjectName(QStringLiteral("gutterSeparator"));
    rowLayout->addWidget(gutter_);
    rowLayout->addWidget(gutterLine_);
    QWidget *textSeparator = borderLine(Qt::Vertical, row);
    textSeparator->setObjectName(QStringLiteral("textSeparator"));
    rowLayout->addWidget(textSeparator);
    rowLayout->addWidget(text_, 1);
    column->addWidget(row, 1);

    connect(&model_, &DatabaseModel::sqlChanged, this, &SQLEditorPane::showModelText);
    connect(&model_, &DatabaseModel::lastRunFailedChanged, this, &SQLEditorPane::refreshBanner);
    connect(&model_, &DatabaseModel::resultChanged, this, &SQLEditorPane::refreshBanner);
    // Any of these four signals rebuilds the whole list from the model.
    for (auto signal : {&DatabaseModel::schemaTablesChanged, &DatabaseModel::schemaViewsChanged,
                        &DatabaseModel::schemaColumnsChanged, &DatabaseModel::selectedDatabaseChanged})
        connect(&model_, signal, this, &SQLEditorPane::refreshCompletions);
    // The preference is read whenever the window is recomputed; nothing observes the key itself.
    connect(&view_, &MainView::contentRecomputed, this, &SQLEditorPane::refreshGutter);

    refreshBanner();
    refreshGutter();
}

QStringList SQLEditorPane::completionNames(const DatabaseModel &model)
{
    // Every database's tables come first, then every database's views, then the columns that
    // value() gives for the selected database. The combined list is then put in code-point order.
    QStringList names;
    for (const QStringList &tables : model.schemaTables()) names += tables;
    for (const QStringList &views : model.schemaViews()) names += views;
    names += model.schemaColumns().value(model.selectedDatabase());
    return SQLTextView::inCodePointOrder(std::move(names));
}

void SQLEditorPane::showModelText()
{
    // The comparison is taken before shownTab_ is overwritten. New text within the shown tab goes
    // in as an undoable edit, while text that arrives with another tab active starts a fresh undo
    // history.
    const bool sameTab = model_.activeQueryID() == shownTab_;
    shownTab_ = model_.activeQueryID();
    text_->showBoundText(sameTab);
}

void SQLEditorPane::refreshBanner()
{
    // An error without words shows no banner.
    const std::string &message = model_.result().message;
    // When there is no failure, the label keeps its old text, but the hidden banner never shows
    // it.
    const bool failed = model_.lastRunFailed() && !message.empty();
    if (failed) message_->setText(QString::fromStdString(message));
    banner_->setVisible(failed);
}

void SQLEditorPane::refreshGutter()
{
    // The gutter and its separator line are always shown or hidden together.
    const bool shown = preference(PreferenceKeys::showLineNumbers);
    gutter_->setVisible(shown);
    gutterLine_->setVisible(shown);
}

void SQLEditorPane::refreshCompletions()
{
    text_->setCompletions(completionNames(model_));
}

} // namespace velmora
