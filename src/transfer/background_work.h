#pragma once

#include "wire/crypto_library.h"
#include "wire/native_mysql_runner.h"

#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace velmora {

// Runs `work` on the global thread pool and yields its value or its exception, with its type.
// What libcrypto kept for the worker thread (a file name's random draw, a digest) is released
// before the job counts as ended.
template <typename T, typename Work>
QFuture<T> inBackground(Work work)
{
    return QtConcurrent::run([work = std::move(work)](QPromise<T> &promise) mutable {
        fulfilPromise(promise, work);
        releaseCryptoThreadState();
    });
}

} // namespace velmora
