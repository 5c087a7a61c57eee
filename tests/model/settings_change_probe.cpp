// Adds one to the whole number a settings key holds, as many times as asked, each time as one
// change under the settings file's change lock: two of these at once must lose none.
//
//   settings_change_probe <settings file> <key> <count>
#include "model/settings_store.h"

#include <QCoreApplication>

#include <cstdio>

using namespace velmora;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: settings_change_probe <settings file> <key> <count>\n");
        return 2;
    }
    const QString &path = arguments[1];
    const QString &key = arguments[2];
    const int count = arguments[3].toInt();
    for (int i = 0; i < count; ++i) {
        const WriteResult written = SettingsStore::update(path, key, [](const QVariant &stored) {
            return SettingsStore::Update::write(QString::number(stored.toLongLong() + 1));
        });
        if (!written) {
            std::fprintf(stderr, "%s\n", qPrintable(written.reason));
            return 1;
        }
    }
    return 0;
}
