#pragma once

#include <QLocale>
#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;
class QProgressBar;

namespace velmora {

class TransferController;

// The content of the transfer dialog's "Progress" group: the operation's bar and status line,
// the last restore validation's report, and while an export streams a table that table's bar
// and row counts. Status and report show verbatim: no markup in them is read.
class TransferProgressPanel : public QWidget {
    Q_OBJECT

public:
    TransferProgressPanel(TransferController &controller, QWidget *parent = nullptr);

    // "Current table: 500 / 1,234,567 rows · Total exported: 10,500", the numbers grouped as the
    // locale groups them.
    static QString currentTableLine(std::int64_t rows, std::int64_t expected, std::int64_t total,
                                    const QLocale &locale = QLocale());

private:
    void sync();

    TransferController &controller_;
    QProgressBar *bar_ = nullptr;
    QLabel *status_ = nullptr;
    QLabel *report_ = nullptr;
    QProgressBar *tableBar_ = nullptr;
    QLabel *tableLine_ = nullptr;
};

} // namespace velmora
