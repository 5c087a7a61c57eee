#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace velmora {

class DatabaseModel;

// The strip along the bottom of the main window: a dot for the last operation (red while the
// model's status reports a failure, green otherwise), the model's status line, the selected
// connection and schema, and the text encoding.
class StatusBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 22;
    static constexpr int dotDiameter = 8;
    static constexpr int dividerHeight = 13;

    explicit StatusBar(DatabaseModel &model, QWidget *parent = nullptr);

    // The colour the dot is filled with now.
    QColor dotColour() const { return dotColour_; }
    // The status as the model holds it; the label shows only its first line, cut to fit.
    const QString &statusText() const { return statusText_; }

    QLabel *statusLabel() const { return status_; }
    QLabel *connectionLabel() const { return connection_; }
    QLabel *schemaLabel() const { return schema_; }
    QLabel *encodingLabel() const { return encoding_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void showStatusLine();

    DatabaseModel &model_;
    QWidget *dot_ = nullptr;
    QColor dotColour_;
    QString statusText_;
    QLabel *status_ = nullptr;
    QLabel *connection_ = nullptr;
    QLabel *schema_ = nullptr;
    QLabel *encoding_ = nullptr;
};

} // namespace velmora
