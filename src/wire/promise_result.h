#pragma once

// Completing a QPromise by hand, for work run on a thread of the program's own (the session
// thread, the save thread, the thread pool).

#include <QPromise>

#include <exception>
#include <type_traits>

namespace velmora {

// Gives `promise` what `work` returns, or the exception it throws with its own type: QtConcurrent
// would wrap a foreign exception in QUnhandledException, and the awaiting code could no longer
// catch the protocol core's error, or a stream's own, as thrown. Finishing the promise is left to
// the caller.
template <typename T, typename Work>
void fulfilPromise(QPromise<T> &promise, Work &work)
{
    try {
        if constexpr (std::is_void_v<T>)
            work();
        else
            promise.addResult(work());
    } catch (...) {
        promise.setException(std::current_exception());
    }
}

} // namespace velmora
