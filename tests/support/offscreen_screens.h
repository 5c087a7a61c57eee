#pragma once

// Screens of a chosen size for a widget test binary on the offscreen platform, whose one screen
// is otherwise 800 × 600. Declared as a global object in one of the binary's files, it sets the
// platform before main() makes the application; a platform named in QT_QPA_PLATFORM is left alone.
//
//     const velmora::test::OffscreenScreens screens{QRect(0, 0, 1366, 768)};

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QTemporaryDir>

#include <cstdio>
#include <initializer_list>

namespace velmora::test {

class OffscreenScreens {
public:
    OffscreenScreens(std::initializer_list<QRect> screens)
    {
        if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
        QJsonArray list;
        int number = 0;
        for (const QRect &screen : screens)
            list.append(QJsonObject{{"name", QStringLiteral("screen-%1").arg(++number)},
                                    {"x", screen.x()},
                                    {"y", screen.y()},
                                    {"width", screen.width()},
                                    {"height", screen.height()},
                                    {"logicalDpi", 96},
                                    {"logicalBaseDpi", 96},
                                    {"dpr", 1}});
        const QString path = folder_.filePath(QStringLiteral("offscreen.json"));
        QFile file(path);
        if (!folder_.isValid() || !file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(QJsonObject{{"screens", list}}).toJson()) < 0) {
            std::fprintf(stderr, "cannot write the offscreen screens to %s\n", qPrintable(path));
            return;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    }

private:
    // Lives as long as the program: the platform reads the file when the application starts.
    QTemporaryDir folder_;
};

} // namespace velmora::test
