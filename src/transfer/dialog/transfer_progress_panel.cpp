/*
 * Builds the widgets of the progress group and keeps them in step with the controller. Any of
 * eight controller signals calls sync(), which rereads every field the panel shows rather than
 * only the one that changed. Both bars share the fixed range set by determinateBar, and barValue
 * turns a fraction into a point on it. The current table's bar and line are hidden unless the
 * controller says a table is streaming, and they are only updated while shown.
 */
#include "transfer/dialog/transfer_progress_panel.h"

#include "transfer/dialog/transfer_controller.h"
#include "widgets/colour_scheme.h"
#include "widgets/sheet_text.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

// A bar's whole length in steps: fine enough that a fraction never visibly jumps.
constexpr int kBarSteps = 10000;

// Maps done/total onto 0..kBarSteps, rounded to the nearest step and clamped, so overshoot fills
// the bar. A zero, negative or NaN total, or a non-finite done, gives 0 instead of dividing.
// Example: 500 of 1,234,567 gives 0.000405 × 10000 = 4.05, which rounds to 4.
int barValue(double done, double total)
{
    if (!(total > 0) || !std::isfinite(done)) return 0;
    return int(std::lround(std::clamp(done / total, 0.0, 1.0) * kBarSteps));
}

QProgressBar *determinateBar(QWidget *parent, const char *objectName)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(objectName));
    // The range matches barValue's output, so a value can be set with no further scaling.
    bar->setRange(0, kBarSteps);
    bar->setTextVisible(false);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return bar;
}

void makeSelectable(QLabel *label)
{
    // Lets the user copy the status or report text without making it editable.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

} // namespace

TransferProgressPanel::TransferProgressPanel(TransferController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("progressPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    bar_ = determinateBar(this, "progressBar");
    layout->addWidget(bar_);

    status_ = plainLabel(QString(), uiFont(TextStyle::caption), this, "statusLabel");
    status_->setWordWrap(true);
    makeSecondary(status_);
    makeSelectable(status_);
    layout->addWidget(status_);

    report_ = plainLabel(QString(), monospacedFont(TextStyle::caption), this, "reportLabel");
    report_->setWordWrap(true);
    report_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    report_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    makeSelectable(report_);
    layout->addWidget(report_);

    tableBar_ = determinateBar(this, "tableProgressBar");
    layout->addWidget(tableBar_);
    tableLine_ = plainLabel(QString(), uiFont(TextStyle::caption), this, "currentTableLabel");
    makeSecondary(tableLine_);
    layout->addWidget(tableLine_);

    TransferController *c = &controller_;
    for (auto signal : {&TransferController::progressChanged, &TransferController::statusChanged,
                        &TransferController::lastVerificationReportChanged, &TransferController::isWorkingChanged,
                        &TransferController::selectedModeChanged, &TransferController::currentTableRowsChanged,
                        &TransferController::currentTableExpectedChanged, &TransferController::transferredRowsChanged})
        connect(c, signal, this, &TransferProgressPanel::sync);
    // Shows the controller's current state at once, before any signal has fired.
    sync();
}

QString TransferProgressPanel::currentTableLine(std::int64_t rows, std::int64_t expected, std::int64_t total,
                                                const QLocale &locale)
{
    return tr("Current table: %1 / %2 rows \u00b7 Total exported: %3")
        .arg(locale.toString(qint64(rows)), locale.toString(qint64(expected)), locale.toString(qint64(total)));
}

void TransferProgressPanel::sync()
{
    const TransferController &c = controller_;
    // Progress is already a fraction, so the total is 1.0; for example, 0.25 becomes 2500.
    bar_->setValue(barValue(c.progress(), 1.0));
    status_->setText(c.status());
    report_->setText(c.lastVerificationReport());
    report_->setVisible(!c.lastVerificationReport().isEmpty());

    const bool table = c.showsCurrentTable();
    tableBar_->setVisible(table);
    tableLine_->setVisible(table);
    // A hidden table bar keeps its old values until it is shown again and overwritten here.
    if (!table) return;
    // An expected count of 0 leaves the bar empty, through barValue's guard.
    tableBar_->setValue(barValue(double(c.currentTableRows()), double(c.currentTableExpected())));
    tableLine_->setText(currentTableLine(c.currentTableRows(), c.currentTableExpected(), c.transferredRows()));
}

} // namespace velmora
