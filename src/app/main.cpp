// The program's entry: the application, its one workspace model, and the first main window.
#include "app/startup_report.h"
#include "app/velmora_app.h"
#include "app/velmora_window.h"

#include <QApplication>
#include <QElapsedTimer>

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
    return application.exec();
}
