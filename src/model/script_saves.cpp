#include "model/script_saves.h"

#include "wire/crypto_library.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace velmora {
namespace {

QThreadPool &saveThread()
{
    // One thread: a pool runs what it is given in the order given. Never destroyed, so that no
    // static destructor waits on a save at exit; the exit waits for it (waitUntilIdle) instead.
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        // Whatever way the process ends, a save still under way is finished while the
        // application object goes, before libcrypto is cleaned up under the writer.
        if (QCoreApplication::instance()) qAddPostRoutine([] { ScriptSaves::waitUntilIdle(); });
        return made;
    }();
    return *pool;
}

} // namespace

ScriptSaves::Queued ScriptSaves::queue(const Uuid &tab, const ScriptFile::Place &file, QString text,
                                       std::optional<QString> destination)
{
    auto after = std::make_shared<Left>();
    std::shared_ptr<const Left> before;
    if (const auto found = last_.find(tab); found != last_.end()) before = found->second.after;
    const std::uint64_t number = ++next_;
    last_[tab] = {number, after};
    std::function<ScriptFile::Saved()> save = [file, before, after, text = std::move(text),
                                               destination = std::move(destination)] {
        if (!destination && before && before->failedSaveAs) {
            *after = *before;
            ScriptFile::Saved notMade = *before->failedSaveAs;
            notMade.ending = ScriptFile::Saved::Ending::nowhere;
            return notMade;
        }
        ScriptFile::Saved saved = ScriptFile::save(before ? before->file : file, text, destination);
        after->file = saved.after;
        if (destination && saved.ending == ScriptFile::Saved::Ending::failed) after->failedSaveAs = saved;
        return saved;
    };
    return {run(std::move(save)), number};
}

bool ScriptSaves::ahead(const Uuid &tab) const
{
    return last_.contains(tab);
}

void ScriptSaves::taken(const Uuid &tab, std::uint64_t number)
{
    // A later save of the tab still to be taken goes on from the one it follows.
    if (const auto found = last_.find(tab); found != last_.end() && found->second.number == number) last_.erase(found);
}

void ScriptSaves::post(std::function<void()> work)
{
    saveThread().start([work = std::move(work)] {
        work();
        // The writer draws its temporary file's name from libcrypto.
        releaseCryptoThreadState();
    });
}

void ScriptSaves::waitUntilIdle()
{
    saveThread().waitForDone();
}

} // namespace velmora
