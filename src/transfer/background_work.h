#pragma once

#include "wire/crypto_library.h"

#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>
#include <utility>

namespace velmora {

// Runs `work` on the global thread pool and yields its value or its exception. QtConcurrent alone
// would wrap a foreign exception in QUnhandledException; completing the promise by hand keeps its
// type, so the awaiting code catches what the work threw. What libcrypto kept for the worker
// thread (a file name's random draw, a digest) is released before the job counts as ended.
template <typename T, typename Work>
QFuture<T> inBackground(Work work)
{
    return QtConcurrent::run([work = std::move(work)](QPromise<T> &promise) mutable {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
        releaseCryptoThreadState();
    });
}

} // namespace velmora
