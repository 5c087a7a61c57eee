#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

// What a long operation of the transfer dialog reports while it runs, and nothing else: the
// operation bodies see only this, so they cannot read the dialog's choices after they started.
// TransferController implements it with its published fields; every call is one assignment, and
// the dialog and its tests see the calls in the order they were made.
class TransferProgress {
public:
    // A statement of an import: its number, counting from the file's first, and the line it
    // begins on.
    struct StatementPlace {
        std::int64_t number = 0;
        std::int64_t line = 0;
        friend bool operator==(const StatementPlace &, const StatementPlace &) = default;
    };

    // How an operation really ended, whatever it was asked: an operation asked to stop may still
    // have completed, when the stop came after its last checkpoint.
    enum class Ending { completed, failed, stopped };

    virtual void setStatus(const QString &status) = 0;
    virtual void setProgress(double progress) = 0;
    virtual void setTransferredRows(std::int64_t rows) = 0;
    virtual void setCurrentTableRows(std::int64_t rows) = 0;
    virtual void setCurrentTableExpected(std::int64_t rows) = 0;
    virtual void setLastStatementRun(const std::optional<StatementPlace> &place) = 0;
    virtual void setLastVerificationReport(const QString &report) = 0;
    // The operation may have created or dropped databases on the server.
    virtual void serverDatabasesChanged() = 0;
    // Said once, right after the status line that tells the outcome; no later status line
    // replaces that one.
    virtual void setEnding(Ending ending) = 0;

    virtual ~TransferProgress() = default;
};

// The operations' captions share the dialog's translation context.
inline QString transferTr(const char *text)
{
    return QCoreApplication::translate("velmora::TransferController", text);
}

} // namespace velmora
