// Writes a checksum file on the thread pool as an export does, then ends the process while that
// job's worker thread is still on its way out: the thread's own end waits until libcrypto has
// been cleaned up at exit, and the exit then waits until the thread is gone. The sanitised
// build's leak check at exit finds whatever libcrypto state the worker still held.
//
//   background_exit_probe    prints "sidecar=<written|missing>"
#include "transfer/background_work.h"
#include "transfer/backup/velmora_backup_integrity.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::mutex mutex;
std::condition_variable changed;
bool libraryCleanedUp = false;
pid_t worker = 0;

// Destroyed as the worker thread ends, which is after the pool has seen its job end. The bound
// only keeps a broken run from hanging.
struct HeldThreadEnd {
    ~HeldThreadEnd()
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(60), [] { return libraryCleanedUp; });
    }
};

// Registered before libcrypto registers its own cleanup, so it runs after that cleanup.
void afterLibraryCleanup()
{
    pid_t ending = 0;
    {
        std::lock_guard lock(mutex);
        libraryCleanedUp = true;
        ending = worker;
    }
    changed.notify_all();
    if (ending == 0) return;
    const std::string task = "/proc/self/task/" + std::to_string(ending);
    for (int i = 0; i < 60000 && ::access(task.c_str(), F_OK) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

int main(int argc, char **argv)
{
    std::atexit(afterLibraryCleanup);
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString dump = folder.filePath(QStringLiteral("probe.sql"));
    QFile file(dump);
    if (!file.open(QIODevice::WriteOnly) || file.write("SELECT 1;\n") != 10) return 2;
    file.close();

    QFuture<void> job = velmora::inBackground<void>([dump] {
        thread_local HeldThreadEnd held;
        (void)&held;
        {
            std::lock_guard lock(mutex);
            worker = ::gettid();
        }
        velmora::VelmoraBackupIntegrity::createSidecar(dump);
    });
    job.waitForFinished();
    std::printf("sidecar=%s\n", QFile::exists(velmora::VelmoraBackupIntegrity::sidecar(dump)) ? "written" : "missing");
    std::fflush(stdout);
    return 0;
}
