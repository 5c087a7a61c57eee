#include "main_window/saved_sql_queries_sheet.h"

#include "main_window/colour_scheme.h"
#include "model/database_model.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

SavedSQLQueriesSheet::SavedSQLQueriesSheet(DatabaseModel &model, QWidget *parent) : QDialog(parent), model_(model)
{
    setObjectName(QStringLiteral("savedQueriesSheet"));
    setWindowTitle(tr("Saved SQL Queries"));
    setMinimumSize(650, 420);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(tr("Saved SQL Queries"), this);
    title->setFont(uiFont(17, QFont::Bold));
    header->addWidget(title);
    header->addStretch(1);
    auto *done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(done);
    layout->addLayout(header);

    auto *message = new QLabel(tr("Saved queries are not available yet."), this);
    message->setObjectName(QStringLiteral("messageLabel"));
    layout->addWidget(message);
    layout->addStretch(1);
}

} // namespace velmora
