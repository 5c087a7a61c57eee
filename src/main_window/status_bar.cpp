/*
 * Shows the model's state along the bottom of the window: a coloured dot, the status message, the
 * selected connection's name, the editor's database and a fixed encoding. Each model signal that
 * touches any of these triggers a full refresh, which re-reads every value. The status label shows
 * only the first line of the message, elided to the label's width, with the full message in the
 * tool tip whenever anything was cut. Because elision depends on the label's width, the bar
 * filters the label's show and resize events and redraws the line then.
 */
#include "main_window/status_bar.h"

#include "model/database_model.h"
#include "widgets/colour_scheme.h"
#include "widgets/dividers.h"
#include "widgets/plain_tool_tip.h"
#include "widgets/vl.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QPainter>
#include <QRegularExpression>

namespace velmora {
namespace {

// Reads its colour through a pointer on every paint, so whoever owns the colour only changes the
// value and calls update(). Here the pointer is to the bar's own field, and the dot is the bar's
// child.
class Dot : public QWidget {
public:
    Dot(const QColor *colour, QWidget *parent) : QWidget(parent), colour_(colour)
    {
        setObjectName(QStringLiteral("statusDot"));
        setFixedSize(StatusBar::dotDiameter, StatusBar::dotDiameter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*colour_);
        painter.drawEllipse(rect());
    }

private:
    const QColor *colour_;
};

QFrame *statusDivider(QWidget *parent)
{
    QFrame *line = divider(Qt::Vertical, parent, StatusBar::dividerHeight);
    line->setObjectName(QStringLiteral("statusDivider"));
    return line;
}

// Plain text format, so a server message containing markup-like characters shows exactly as
// written.
QLabel *label(QWidget *parent, const char *name)
{
    auto *text = new QLabel(parent);
    text->setObjectName(QLatin1String(name));
    text->setTextFormat(Qt::PlainText);
    text->setFont(uiFont(11));
    return text;
}

} // namespace

StatusBar::StatusBar(DatabaseModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(barHeight);
    fillWithFixedColour(this, VL::header());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);

    dot_ = new Dot(&dotColour_, this);
    row->addWidget(dot_);
    status_ = label(this, "statusLabel");
    // The status may be a long server message: it gives way to the right-hand texts.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The filter lets showStatusLine re-elide the status whenever this label is shown or resized.
    status_->installEventFilter(this);
    row->addWidget(status_, 1);
    connection_ = label(this, "connectionLabel");
    row->addWidget(connection_);
    row->addWidget(statusDivider(this));
    schema_ = label(this, "schemaLabel");
    row->addWidget(schema_);
    row->addWidget(statusDivider(this));
    encoding_ = label(this, "encodingLabel");
    encoding_->setText(QStringLiteral("UTF-8"));
    row->addWidget(encoding_);

    connect(&model_, &DatabaseModel::statusChanged, this, &StatusBar::refresh);
    connect(&model_, &DatabaseModel::statusIsFailureChanged, this, &StatusBar::refresh);
    connect(&model_, &DatabaseModel::selectedIDChanged, this, &StatusBar::refresh);
    connect(&model_, &DatabaseModel::profilesChanged, this, &StatusBar::refresh);
    connect(&model_, &DatabaseModel::selectedDatabaseChanged, this, &StatusBar::refresh);
    // Fills every label once before any model signal arrives.
    refresh();
}

void StatusBar::refresh()
{
    statusText_ = model_.status();
    dotColour_ = model_.statusIsFailure() ? systemRed() : systemGreen();
    // The Dot reads dotColour_ only when painting, so it needs a repaint to show the new colour.
    dot_->update();
    showStatusLine();

    const std::optional<ConnectionProfile> profile = model_.selected();
    connection_->setText(profile ? QString::fromStdString(profile->name) : tr("Disconnected"));
    const QString database = model_.editorDatabase();
    schema_->setText(database.isEmpty() ? tr("No Schema") : database);
}

void StatusBar::showStatusLine()
{
    // One line: what follows the first line break is cut off like text that does not fit.
    QString line = statusText_;
    const qsizetype lineEnd = line.indexOf(QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]")));
    const bool cut = lineEnd >= 0;
    if (cut) line = line.left(lineEnd) + QChar(0x2026);
    // Before the bar is laid out its width means nothing.
    const bool laidOut = status_->isVisible() && status_->width() > 0;
    // The unelided line is used until the label is laid out, and the Show or Resize event then
    // re-elides it.
    status_->setText(laidOut ? status_->fontMetrics().elidedText(line, Qt::ElideRight, status_->width()) : line);
    // An empty tool tip clears any earlier one once the whole status fits.
    status_->setToolTip(cut || status_->text() != line ? plainToolTip(statusText_) : QString());
}

bool StatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == status_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) showStatusLine();
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
