#include "schema_editor/velmora_schema_editor_view.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

VelmoraSchemaEditorView::VelmoraSchemaEditorView(std::optional<ConnectionProfile> profile, SchemaEditorTarget target,
                                                 QWidget *parent)
    : QDialog(parent), profile_(std::move(profile)), target_(std::move(target))
{
    setObjectName(QStringLiteral("schemaEditorView"));
    setWindowTitle(tr("Table Schema Editor"));
    setMinimumSize(640, 420);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    // Names are data and shown as they are.
    auto *heading = new QLabel(target_.table ? QStringLiteral("%1.%2").arg(target_.database, *target_.table)
                                             : target_.database,
                               this);
    heading->setObjectName(QStringLiteral("targetLabel"));
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto *message = new QLabel(profile_ ? tr("The table schema editor is not available yet.")
                                        : tr("Connect to MySQL first."),
                               this);
    message->setObjectName(QStringLiteral("messageLabel"));
    message->setWordWrap(true);
    layout->addWidget(message);
    layout->addStretch(1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace velmora
