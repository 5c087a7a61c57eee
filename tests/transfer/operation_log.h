#pragma once

// What one operation of the transfer dialog showed while it ran: every status line and progress
// value in the order they were written, and a wait for its end.

#include "transfer/dialog/transfer_controller.h"

#include <QObject>
#include <QStringList>
#include <QTest>

#include <vector>

namespace velmora::test {

class OperationLog {
public:
    explicit OperationLog(TransferController &controller) : controller_(controller)
    {
        QObject::connect(&controller, &TransferController::statusChanged, &context_,
                         [this] { statuses.push_back(controller_.status()); });
        QObject::connect(&controller, &TransferController::progressChanged, &context_,
                         [this] { progress.push_back(controller_.progress()); });
    }

    // Waits until the operation's coroutine has returned; false when it did not within a minute.
    bool waitEnded() const
    {
        return QTest::qWaitFor([this] { return !controller_.operationRunning(); }, 60000);
    }

    QStringList statuses;
    std::vector<double> progress;

private:
    TransferController &controller_;
    QObject context_; // ends the connections with the log
};

} // namespace velmora::test
