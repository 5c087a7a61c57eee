#pragma once

#include <QByteArray>
#include <QFile>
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

private:
    QByteArray previous_;
    bool hadPrevious_;
    QTemporaryDir dir_;
};

} // namespace velmora::test
