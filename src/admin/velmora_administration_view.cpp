#include "admin/velmora_administration_view.h"

#include "widgets/symbol_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

VelmoraAdministrationView::VelmoraAdministrationView(VelmoraAdminPage page, std::optional<ConnectionProfile> profile,
                                                     std::function<void()> close, QWidget *parent)
    : QWidget(parent), page_(page), profile_(std::move(profile)), close_(std::move(close))
{
    setObjectName(QStringLiteral("administrationView"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("pageIcon"));
    header->addWidget(icon_);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("pageTitle"));
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(18);
    title_->setFont(titleFont);
    header->addWidget(title_);
    header->addStretch(1);

    sqlEditorButton_ = new QToolButton(this);
    sqlEditorButton_->setObjectName(QStringLiteral("sqlEditorButton"));
    sqlEditorButton_->setText(tr("SQL Editor"));
    const QString symbol = QStringLiteral("chevron.left.forwardslash.chevron.right");
    sqlEditorButton_->setIcon(SymbolIcons::icon(symbol));
    sqlEditorButton_->setProperty("symbol", symbol);
    sqlEditorButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(sqlEditorButton_, &QToolButton::clicked, this, [this] {
        // The owner usually replaces this view in response; it must do so with deleteLater.
        if (close_) close_();
    });
    header->addWidget(sqlEditorButton_);
    layout->addLayout(header);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("messageLabel"));
    message_->setWordWrap(true);
    layout->addWidget(message_);
    layout->addStretch(1);

    reload();
}

void VelmoraAdministrationView::setPage(VelmoraAdminPage page)
{
    if (page == page_) return;
    page_ = page;
    reload();
}

void VelmoraAdministrationView::setProfile(std::optional<ConnectionProfile> profile)
{
    if (profile == profile_) return;
    profile_ = std::move(profile);
    reload();
}

void VelmoraAdministrationView::reload()
{
    icon_->setPixmap(SymbolIcons::icon(page_.icon()).pixmap(20, 20));
    title_->setText(page_.title());
    message_->setText(tr("This administration page is not available yet."));
}

} // namespace velmora
