// The program's entry: the application, its one workspace model, and the first main window.
#include "app/exit_wait.h"
#include "app/startup_report.h"
#include "app/velmora_app.h"
#include "app/velmora_window.h"
#include "model/settings_queue.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();

    // Set before anything reads settings or standard paths: they name the folders.
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication application(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmora"));

    int status = 0;
    {
        velmora::VelmoraApp velmora;
        velmora::VelmoraWindow *window = velmora.openMainWindow();
        velmora::reportFirstFrameIfAsked(window, sinceLaunch);
        status = application.exec();
        // The windows go here, and with them every transfer dialog: an operation still running is
        // asked to stop before the exit waits for it.
    }
    // What the user saved reaches the settings file first, however long the write takes.
    velmora::SettingsQueue::waitUntilIdle();
    // Open sessions end with the protocol's quit rather than a dropped socket, which the server
    // would count as an aborted client; a statement still waiting on a silent server, or a
    // checksum still being computed, does not hold the exit for long.
    if (!velmora::finishBeforeExit()) {
        // Background work outlived the bound (a read stalled on an unreachable mount cannot be
        // interrupted), and destroying the application would wait for it without limit. Every
        // setting is already on disk: the settings thread has written it and synced its file.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
