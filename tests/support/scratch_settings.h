#pragma once

#include "model/settings_queue.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace velmora::test {

// Gives a test an empty user-defaults store of its own: XDG_CONFIG_HOME points at a fresh
// folder for the object's lifetime and is put back afterwards. The store resolves the folder
// at each use, so this works however many tests of one binary have used it before.
class ScratchSettings {
public:
    ScratchSettings() : previous_(qgetenv("XDG_CONFIG_HOME")), hadPrevious_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    }
    ~ScratchSettings()
    {
        if (hadPrevious_)
            qputenv("XDG_CONFIG_HOME", previous_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    ScratchSettings(const ScratchSettings &) = delete;
    ScratchSettings &operator=(const ScratchSettings &) = delete;

    QString configHome() const { return dir_.path(); }

    // From now on every write to the store fails, also for root: its folder would have to be
    // made inside a regular file. Reads find nothing. Returns the store file's path as the
    // environment now names it.
    QString blockWrites()
    {
        const QString blocker = dir_.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        if (file.open(QIODevice::WriteOnly)) file.write("a regular file");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker));
        return blocker + QStringLiteral("/Velmora/Velmora.conf");
    }
    // Back to the writable folder, with what was stored before blockWrites().
    void unblockWrites() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path())); }

private:
    QByteArray previous_;
    bool hadPrevious_;
    QTemporaryDir dir_;
};

// Waits until the settings thread has written everything queued so far, and lets what it
// reported reach the objects that asked (a status, an error line).
inline void settleSettings()
{
    SettingsQueue::waitUntilIdle();
    QCoreApplication::processEvents();
}

} // namespace velmora::test
