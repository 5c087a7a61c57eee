#pragma once

#include "model/settings_store.h"
#include "model/write_result.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace velmora {

// The settings thread: the one place the program writes its settings file, one piece of work at
// a time in the order it was queued. The window never waits for the file, however large the
// statements in its history make it; reads meanwhile come from SettingsStore's copy in memory.
//
// Each call names the file as the caller saw it when the change was made. `done` runs on the
// GUI thread once the work is over, unless `context` is gone by then. Work still queued when the
// application object goes away is finished first, so nothing the user saved is lost at exit.
namespace SettingsQueue {

// SettingsStore::update on the settings thread: `change` sees what the key holds on disk at
// that moment, under the change lock.
void update(const QString &path, const QString &key, SettingsStore::Change change, QObject *context,
            std::function<void(WriteResult)> done);

// Stores a value: it reads back at once from the copy in memory, and reaches the disk on the
// settings thread. A write that fails leaves the copy as the disk holds it.
void setValue(const QString &key, const QVariant &value, QObject *context, std::function<void(WriteResult)> done);

// Runs `work` on the settings thread after everything queued before it, then `done`.
void run(const QString &path, std::function<void()> work, QObject *context, std::function<void()> done);

// Blocks until every piece of work queued so far is over (its `done` may still be on its way
// to the GUI thread).
void waitUntilIdle();
// Whether no work is queued or running, without waiting.
bool isIdle();

} // namespace SettingsQueue

} // namespace velmora
