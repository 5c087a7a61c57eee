#pragma once

#include <QDialog>
#include <QString>

namespace velmora {

class DatabaseModel;

// Query plan analysis of one statement, shown as a sheet. It explains the statement itself for
// the model's selected profile and database; its "Close" button dismisses it.
class VelmoraExplainView : public QDialog {
    Q_OBJECT

public:
    VelmoraExplainView(DatabaseModel &model, const QString &statement, QWidget *parent = nullptr);

    // The statement as it was handed in, unchanged.
    const QString &statement() const { return statement_; }

private:
    DatabaseModel &model_;
    QString statement_;
};

} // namespace velmora
