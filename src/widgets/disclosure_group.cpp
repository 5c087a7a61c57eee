/*
 * Implements a collapsible section: a flat toggle showing an arrow and the title sits above an
 * indented layout that holds one content widget. Clicking the toggle goes through setExpanded,
 * which changes state only on a real change and then emits expandedChanged. showState brings the
 * arrow and the content's visibility in line with expanded_. setContent swaps the widget,
 * schedules the old one for deletion and applies the current state to the new one.
 */
#include "widgets/disclosure_group.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {
namespace {

constexpr int kArrowSize = 10;
// The content starts under the title rather than under the arrow.
constexpr int kContentIndent = 18;

} // namespace

DisclosureGroup::DisclosureGroup(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    toggle_ = new QToolButton(this);
    toggle_->setObjectName(QStringLiteral("disclosureToggle"));
    toggle_->setAutoRaise(true);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setIconSize(QSize(kArrowSize, kArrowSize));
    toggle_->setFocusPolicy(Qt::StrongFocus);
    // Clicks go through setExpanded so the signal fires for them too.
    connect(toggle_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(toggle_);
    row->addStretch(1);
    column->addLayout(row);
    contentRow_ = new QVBoxLayout;
    contentRow_->setContentsMargins(kContentIndent, 0, 0, 0);
    // The content layout gets the stretch, so the group's extra height goes to the content.
    column->addLayout(contentRow_, 1);

    setTitle(title);
    showState();
}

void DisclosureGroup::setTitle(const QString &title)
{
    title_ = title;
    QString shown = title;
    // Doubling each ampersand makes QToolButton draw it literally: "A & B" is shown as "A & B"
    // with no mnemonic, while title_ keeps the text as given.
    toggle_->setText(shown.replace(QLatin1Char('&'), QLatin1String("&&")));
}

void DisclosureGroup::setExpanded(bool expanded)
{
    // Repeating the current state emits nothing.
    if (expanded == expanded_) return;
    expanded_ = expanded;
    showState();
    emit expandedChanged(expanded_);
}

void DisclosureGroup::setContent(QWidget *content)
{
    if (content == content_) return;
    // content_ is a QPointer, so a content widget already destroyed elsewhere reads as null and is
    // skipped here.
    if (content_) {
        contentRow_->removeWidget(content_);
        content_->hide();
        // Deletion is deferred, so a content widget that replaces itself from one of its own
        // signals is not destroyed while that signal is still running.
        content_->deleteLater();
    }
    content_ = content;
    if (content_) {
        contentRow_->addWidget(content_);
        // New content takes the current state, so it arrives hidden while the group is collapsed.
        showState();
    }
}

void DisclosureGroup::showState()
{
    toggle_->setArrowType(expanded_ ? Qt::DownArrow : Qt::RightArrow);
    if (content_) content_->setVisible(expanded_);
}

} // namespace velmora
