/*
 * Runs settings work one piece at a time on a single background thread, and hands each completion
 * back to the GUI thread. run() counts the work against its path in SettingsStore before queueing
 * it, and the work itself ends that count, so the store's copy is not read again meanwhile.
 * update() and setValue() pass their WriteResult from the worker to the GUI callback through a
 * shared slot. setValue() previews the value in the copy first and ends that preview by ticket
 * once the write is over.
 */
#include "model/settings_queue.h"

#include "wire/crypto_library.h"

#include <QCoreApplication>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace velmora::SettingsQueue {

namespace {

class SettingsThread {
public:
    static SettingsThread &instance()
    {
        // Built at first use. At static destruction its destructor stops the loop and joins the
        // thread.
        static SettingsThread thread;
        return thread;
    }

    void post(std::function<void()> work)
    {
        std::lock_guard lock(mutex_);
        // Checked under the mutex, so two first posts from different threads start only one
        // thread.
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { loop(); });
            // The application object goes before static objects do: what is still queued then is
            // written first.
            if (QCoreApplication::instance()) qAddPostRoutine([] { SettingsThread::instance().waitUntilIdle(); });
        }
        queue_.push_back(std::move(work));
        wake_.notify_one();
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !working_; });
    }

    bool isIdle()
    {
        std::lock_guard lock(mutex_);
        return queue_.empty() && !working_;
    }

    ~SettingsThread()
    {
        {
            std::lock_guard lock(mutex_);
            // The loop returns only once the queue is empty, so work still queued runs before the
            // join.
            stopping_ = true;
            wake_.notify_one();
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    SettingsThread() = default;

    void loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return; // stopping, with nothing left to write
            std::function<void()> work = std::move(queue_.front());
            queue_.pop_front();
            // Set while the lock is released, so isIdle() and waitUntilIdle() do not take an empty
            // queue for idle while a piece still runs.
            working_ = true;
            lock.unlock();
            work();
            // The work's captures are destroyed here, on the worker, before its crypto state is
            // released and before it counts as idle.
            work = nullptr;
            // A write names its temporary file with a random identifier. The thread ends after
            // libcrypto's own cleanup at exit, which would leave what it kept for this thread
            // unreleased.
            releaseCryptoThreadState();
            lock.lock();
            working_ = false;
            // Waiters wake only when nothing is left, not after every piece.
            if (queue_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    bool working_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// Hands `then` to the GUI thread. The context is checked there, where it lives, so it cannot go
// away between the check and the call.
void deliver(QPointer<QObject> context, std::function<void()> then)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [context = std::move(context), then = std::move(then)] {
            if (context) then();
        },
        Qt::QueuedConnection);
}

} // namespace

void run(const QString &path, std::function<void()> work, QObject *context, std::function<void()> done)
{
    // Counted before posting: the work ends the count, and it could otherwise run before the count
    // began and leave it raised for good.
    SettingsStore::beginQueuedWork(path);
    SettingsThread::instance().post(
        [path, work = std::move(work), context = QPointer<QObject>(context), done = std::move(done)]() mutable {
            work();
            SettingsStore::endQueuedWork(path);
            if (done) deliver(std::move(context), std::move(done));
        });
}

void update(const QString &path, const QString &key, SettingsStore::Change change, QObject *context,
            std::function<void(WriteResult)> done)
{
    // Shared because the worker fills it and the GUI callback reads it. The callback is posted
    // only after the fill.
    auto written = std::make_shared<WriteResult>();
    run(
        path, [path, key, change = std::move(change), written] { *written = SettingsStore::update(path, key, change); },
        context,
        [written, done = std::move(done)] {
            if (done) done(*written);
        });
}

void setValue(const QString &key, const QVariant &value, QObject *context, std::function<void(WriteResult)> done)
{
    const QString path = SettingsStore::filePath();
    // The ticket lets endPreview() drop this preview only, never a later one for the same key.
    const quint64 ticket = SettingsStore::preview(path, key, value);
    auto written = std::make_shared<WriteResult>();
    run(
        path,
        [path, key, value, ticket, written] {
            *written = SettingsStore::update(
                path, key, [&value](const QVariant &) { return SettingsStore::Update::write(value); });
            // Ends the preview whether or not the write succeeded. A success has already put the
            // value in the copy, and a failure leaves the copy as the disk holds it.
            SettingsStore::endPreview(path, key, ticket);
        },
        context,
        [written, done = std::move(done)] {
            if (done) done(*written);
        });
}

void waitUntilIdle()
{
    SettingsThread::instance().waitUntilIdle();
}

bool isIdle()
{
    return SettingsThread::instance().isIdle();
}

} // namespace velmora::SettingsQueue
