// The program's entry: the application, its one workspace model, and the first main window.
#include "app/startup_report.h"
#include "app/velmora_app.h"
#include "app/velmora_window.h"
#include "wire/native_mysql_runner.h"

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>

int main(int argc, char **argv)
{
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();

    // Set before anything reads settings or standard paths: they name the folders.
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication application(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmora"));

    velmora::VelmoraApp velmora;
    velmora::VelmoraWindow *window = velmora.openMainWindow();
    velmora::reportFirstFrameIfAsked(window, sinceLaunch);
    const int status = application.exec();
    // Open sessions end with the protocol's quit rather than a dropped socket, which the server
    // would count as an aborted client; a statement still waiting on a silent server does not
    // hold the exit for long.
    velmora::NativeMySQLRunner::endAllSessions(std::chrono::seconds(2));
    return status;
}
