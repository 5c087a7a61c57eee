#pragma once

#include "model/script_file.h"
#include "wire/native_mysql_runner.h"
#include "wire/uuid.h"

#include <QFuture>
#include <QPromise>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace velmora {

// The saves of script files, each on the save thread whole: the check that the tab's file still
// holds what the tab last read or wrote, the write and the version of what was written, which
// for a large script take most of a second the window would otherwise wait for.
//
// The save thread takes one save at a time, in the order they were asked for, so a check sees
// every save asked before it finished and none half done: a second Save while the first is
// written, or two tabs of one file. A tab's save starts from the file its save before it leaves
// (the file it wrote with the version written, or the file that one started from), which the
// tab itself learns only when that save's outcome reaches the GUI thread. A plain save behind a
// Save As that failed is not made (ending `nowhere`, with that Save As's path and reason): it
// was asked for the file the Save As was to give the tab, and the file before is not that one.
class ScriptSaves {
public:
    struct Queued {
        QFuture<ScriptFile::Saved> outcome;
        std::uint64_t number; // for taken()
    };

    // Queues a save of `text` (ScriptFile::save) for the tab `tab`, whose file is `file` as the
    // tab holds it now.
    Queued queue(const Uuid &tab, const ScriptFile::Place &file, QString text, std::optional<QString> destination);
    // Whether a save of `tab` was queued whose outcome the tab has not taken yet: its file is
    // then the one that save leaves.
    bool ahead(const Uuid &tab) const;
    // The tab has taken the outcome of its save `number`.
    void taken(const Uuid &tab, std::uint64_t number);

    // Runs `work` on the save thread after everything queued before it.
    static void post(std::function<void()> work);
    template <typename T>
    static QFuture<T> run(std::function<T()> work);
    // Blocks until everything queued so far is over, however long it takes: at exit, nothing the
    // user saved is lost.
    static void waitUntilIdle();

private:
    // What a save leaves the tab's next save with; written and read on the save thread only.
    struct Left {
        ScriptFile::Place file;
        // The Save As that failed, which the plain saves behind it follow into not being made.
        std::optional<ScriptFile::Saved> failedSaveAs;
    };
    struct Last {
        std::uint64_t number;
        std::shared_ptr<Left> after;
    };
    std::unordered_map<Uuid, Last> last_;
    std::uint64_t next_ = 0;
};

template <typename T>
QFuture<T> ScriptSaves::run(std::function<T()> work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    post([promise, work = std::move(work)]() mutable {
        fulfilPromise(*promise, work);
        promise->finish();
    });
    return future;
}

} // namespace velmora
