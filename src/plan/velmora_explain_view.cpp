#include "plan/velmora_explain_view.h"

#include "model/database_model.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

VelmoraExplainView::VelmoraExplainView(DatabaseModel &model, const QString &statement, QWidget *parent)
    : QDialog(parent), model_(model), statement_(statement)
{
    setObjectName(QStringLiteral("explainView"));
    setWindowTitle(tr("Query Plan"));
    setMinimumSize(720, 460);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *message = new QLabel(tr("Query plan analysis is not available yet."), this);
    message->setObjectName(QStringLiteral("messageLabel"));
    message->setWordWrap(true);
    layout->addWidget(message);

    auto *statementView = new QPlainTextEdit(this);
    statementView->setObjectName(QStringLiteral("statementView"));
    statementView->setReadOnly(true);
    statementView->setPlainText(statement_);
    layout->addWidget(statementView, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace velmora
