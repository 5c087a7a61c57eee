/*
 * Shows the outcome of the model's last operation in a panel: a header row with a collapse button,
 * a divider, then a scrolling body with a mark, the status line and the result message. The
 * constructor builds the widgets once and connects three model signals to refresh. On any of those
 * signals, refresh rereads the status, the failure flag and the result message and redraws all
 * three parts together. The collapse button does not hide anything itself; it hands the decision
 * to MainView.
 */
#include "main_window/action_output.h"

#include "main_window/main_view.h"
#include "model/database_model.h"
#include "widgets/colour_scheme.h"
#include "widgets/dividers.h"
#include "widgets/panel_header.h"
#include "widgets/symbol_icons.h"
#include "widgets/vl.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

ActionOutput::ActionOutput(MainView &view, DatabaseModel &model, QWidget *parent)
    : QWidget(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("actionOutput"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new PanelHeader(QStringLiteral("list.bullet.rectangle"), tr("Action Output"), headerHeight, this);
    header->setObjectName(QStringLiteral("actionOutputHeader"));
    header->iconLabel()->setObjectName(QStringLiteral("actionOutputIcon"));
    header->titleLabel()->setObjectName(QStringLiteral("actionOutputTitle"));
    QHBoxLayout *headerRow = header->row();
    collapse_ = new QToolButton(header);
    collapse_->setObjectName(QStringLiteral("collapseOutputButton"));
    collapse_->setAutoRaise(true);
    // The chevron is tinted once, here, with the header's button text colour.
    collapse_->setIcon(SymbolIcons::icon(QStringLiteral("chevron.down"), header->palette().color(QPalette::ButtonText)));
    collapse_->setIconSize(QSize(12, 12));
    collapse_->setToolTip(tr("Hide Action Output"));
    // Clicking the chevron does not take keyboard focus away from whatever had it.
    collapse_->setFocusPolicy(Qt::NoFocus);
    // MainView removes the panel once this click has been handled.
    connect(collapse_, &QToolButton::clicked, this, [this] { view_.setOutputExpanded(false); });
    headerRow->addWidget(collapse_);
    column->addWidget(header);

    column->addWidget(divider(Qt::Horizontal, this));

    // A long server message scrolls inside the panel instead of raising its minimum height.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("actionOutputBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    // With the body resizable and the horizontal bar off, the body is held to the viewport's
    // width, so the labels wrap at the panel's width and grow only downwards.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    body->setFont(uiFont(12));
    auto *bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(12, 12, 12, 12);
    bodyRow->setSpacing(12);
    bodyRow->setAlignment(Qt::AlignTop);
    mark_ = new QLabel(body);
    mark_->setObjectName(QStringLiteral("outcomeMark"));
    // Fixed to the pixmap size refresh draws, so the text column does not shift when the mark
    // changes.
    mark_->setFixedSize(markSize, markSize);
    bodyRow->addWidget(mark_, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    status_ = new QLabel(body);
    status_->setObjectName(QStringLiteral("outputStatusLabel"));
    // Server text is shown literally; markup in a message is not rendered.
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(uiFont(12, QFont::DemiBold));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(status_);
    message_ = new QLabel(body);
    message_->setObjectName(QStringLiteral("outputMessageLabel"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette secondary = message_->palette();
    // The message takes the secondary text colour derived from the panel's palette, set on the
    // label's own palette.
    secondary.setColor(QPalette::WindowText, secondaryText(palette()));
    message_->setPalette(secondary);
    texts->addWidget(message_);
    bodyRow->addLayout(texts, 1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    connect(&model_, &DatabaseModel::statusChanged, this, &ActionOutput::refresh);
    connect(&model_, &DatabaseModel::statusIsFailureChanged, this, &ActionOutput::refresh);
    connect(&model_, &DatabaseModel::resultChanged, this, &ActionOutput::refresh);
    // Fills the labels before any model signal arrives, so the panel shows the current state when
    // it first appears.
    refresh();
}

void ActionOutput::refresh()
{
    const QString &status = model_.status();
    const bool failed = model_.statusIsFailure();
    // A status the model flags as a failure gets the red xmark.circle.fill; every other status
    // gets the green check.
    markSymbol_ = failed ? QStringLiteral("xmark.circle.fill") : QStringLiteral("checkmark.circle.fill");
    markColour_ = failed ? systemRed() : systemGreen();
    mark_->setPixmap(SymbolIcons::bundledIcon(markSymbol_, markColour_).pixmap(markSize, markSize));
    status_->setText(status);
    // The result message is a std::string; fromStdString reads it as UTF-8.
    message_->setText(QString::fromStdString(model_.result().message));
}

} // namespace velmora
