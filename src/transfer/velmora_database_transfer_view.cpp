/*
 * Builds the dialog as a fixed notice that database transfer is unavailable, above a button box
 * with a single Close button. The object names let tests find the label and the button.
 */
#include "transfer/velmora_database_transfer_view.h"

#include "model/database_model.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

VelmoraDatabaseTransferView::VelmoraDatabaseTransferView(DatabaseModel &model, QWidget *parent)
    : QDialog(parent), model_(model)
{
    setObjectName(QStringLiteral("databaseTransferView"));
    setWindowTitle(tr("Import / Export"));
    setMinimumSize(640, 420);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *message = new QLabel(tr("Database transfer is not available yet."), this);
    message->setObjectName(QStringLiteral("messageLabel"));
    message->setWordWrap(true);
    layout->addWidget(message);
    // The stretch takes the spare height, so the Close row stays at the bottom however tall the
    // dialog grows.
    layout->addStretch(1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    // reject() ends the dialog through done(Rejected), which this class overrides.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace velmora
