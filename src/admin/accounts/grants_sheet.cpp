/*
 * Shows the selected account's grants, or the error from listing them, in a dialog that follows
 * the controller. The controller holds the state: showingGrants decides whether the sheet is up,
 * and syncPresentation presents or closes the dialog to match. syncContent rebuilds the title,
 * error and grants text whenever the account, the grants or the error change. Close, Escape and
 * the window's own close all end in setShowingGrants(false), so the flag and the window agree. The
 * text accessors give an empty string for a hidden part.
 */
#include "admin/accounts/grants_sheet.h"

#include "admin/administration_controller.h"
#include "model/secret_redaction.h"
#include "widgets/colour_scheme.h"
#include "widgets/exact_text_view.h"
#include "widgets/sheet.h"
#include "widgets/sheet_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

GrantsSheet::GrantsSheet(AdministrationController *controller, QWidget *parent)
    : QDialog(parent), controller_(controller)
{
    setObjectName(QStringLiteral("grantsSheet"));
    setMinimumSize(580, 300);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    title_ = plainLabel(QString(), uiFont(TextStyle::title2, QFont::Bold), this, "grantsTitle");
    column->addWidget(title_);
    error_ = plainLabel(QString(), this, "grantsErrorLabel");
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColour(error_, systemRed());
    // Error and grants get the same stretch, but syncContent shows only one of them, so whichever
    // shows takes the room.
    column->addWidget(error_, 1);
    grants_ = new ExactTextView(this);
    grants_->setObjectName(QStringLiteral("grantsText"));
    grants_->setReadOnly(true);
    grants_->setFont(monospacedFont(TextStyle::body));
    grants_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(grants_, 1);

    auto *buttons = new QHBoxLayout;
    close_ = sheetButton(tr("Close"), this, "closeGrantsButton");
    connect(close_, &QPushButton::clicked, this, [this] { controller_->setShowingGrants(false); });
    buttons->addWidget(close_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Escape or the window's own close end the presentation like "Close".
    connect(this, &QDialog::finished, this, [this] {
        // Close has already cleared the flag by the time syncPresentation's done() emits finished,
        // so the check keeps it from being set false a second time.
        if (controller_->showingGrants()) controller_->setShowingGrants(false);
    });
    connect(controller_, &AdministrationController::showingGrantsChanged, this, &GrantsSheet::syncPresentation);
    for (auto signal : {&AdministrationController::selectedAccountChanged, &AdministrationController::grantsChanged,
                        &AdministrationController::grantsErrorChanged})
        connect(controller_, signal, this, &GrantsSheet::syncContent);
    syncContent();
    syncPresentation();
}

QString GrantsSheet::titleText() const
{
    return title_->text();
}

QString GrantsSheet::grantsText() const
{
    return grants_->isHidden() ? QString() : grants_->exactText();
}

QString GrantsSheet::errorText() const
{
    return error_->isHidden() ? QString() : error_->text();
}

void GrantsSheet::syncPresentation()
{
    // Both branches test isVisible, so a repeated signal neither presents the sheet twice nor
    // finishes a dialog that is already hidden.
    if (controller_->showingGrants() && !isVisible())
        presentSheet(this);
    else if (!controller_->showingGrants() && isVisible())
        done(QDialog::Rejected);
}

void GrantsSheet::syncContent()
{
    title_->setText(tr("Grants: %1").arg(controller_->selectedAccount().value_or(QString())));
    const std::optional<QString> &error = controller_->grantsError();
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
    grants_->setVisible(!error.has_value());
    // MariaDB prints an account's password hash in its grants; a hash on screen can be copied
    // and attacked offline.
    QStringList shown;
    for (const QString &grant : controller_->grants())
        shown.push_back(QString::fromStdString(redactSecrets(grant.toStdString())));
    // Horizontal scrolling is off, so long grants wrap; a blank line between them keeps each
    // statement apart.
    const QString text = shown.join(QStringLiteral("\n\n"));
    // The text is set only when it differs, so a refresh that brings the same grants leaves the
    // view untouched.
    if (grants_->exactText() != text) grants_->setExactText(text);
}

} // namespace velmora
