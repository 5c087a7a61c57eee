#pragma once

#include <exception>
#include <stop_token>

namespace velmora {

// Raised by an operation of the transfer dialog at one of its own checkpoints once Cancel or
// Close asked it to stop. Operations tell it apart from every other failure: it ends them with
// their "cancelled" text rather than a "failed" one.
struct OperationCancelled : std::exception {
    const char *what() const noexcept override { return "Cancelled"; }
};

// The handle of one long operation of the transfer dialog (export, import, backup verification,
// restore validation). Cancelling only asks: the operation stops at its next checkpoint, and a
// statement already sent runs to its end. Asking again, or after the operation ended, does nothing.
class OperationTask {
public:
    void cancel() { stop_.request_stop(); }
    bool cancelled() const { return stop_.stop_requested(); }
    std::stop_token token() const { return stop_.get_token(); }

    // The checkpoint: raises OperationCancelled once the operation was asked to stop.
    static void checkCancellation(const std::stop_token &token)
    {
        if (token.stop_requested()) throw OperationCancelled();
    }

private:
    std::stop_source stop_;
};

} // namespace velmora
