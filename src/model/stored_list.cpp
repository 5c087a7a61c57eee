#include "model/stored_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

namespace {

// The value's text as the settings file holds it: a data value's bytes, and anything else as
// the INI reader gave it back.
QByteArray storedText(const QVariant &stored)
{
    if (const auto data = SettingsStore::dataValue(stored)) return *data;
    if (stored.typeId() == QMetaType::QStringList) return stored.toStringList().join(QLatin1Char(',')).toUtf8();
    return stored.toString().toUtf8();
}

WriteResult notKept(const QString &path, const QString &reason)
{
    return WriteResult::failure(
        QCoreApplication::translate("StoredList", "the unreadable stored list could not be kept in %1: %2")
            .arg(path, reason));
}

} // namespace

std::variant<QString, WriteResult> keepUnreadableCopy(const QString &settingsPath, const QString &key,
                                                      const QVariant &stored)
{
    const QString folder = QFileInfo(settingsPath).absolutePath();
    const QString stem = folder + QLatin1Char('/') + key + QStringLiteral(".unreadable-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray text = storedText(stored);
    for (int attempt = 1;; ++attempt) {
        const QString path = attempt == 1 ? stem : stem + QLatin1Char('-') + QString::number(attempt);
        QFile file(path);
        // A new file only, and the user's alone from the start: the history holds what was run.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (QFileInfo::exists(path) && attempt < 100) continue;
            return notKept(path, file.errorString());
        }
        // A copy that is not whole is no copy: it goes, and nothing is written over the value.
        const auto fail = [&](const QString &reason) {
            file.remove();
            return notKept(path, reason);
        };
        if (file.write(text) != text.size() || !file.flush()) return fail(file.errorString());
        if (::fsync(file.handle()) != 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
        file.close();
        if (file.error() != QFileDevice::NoError) return fail(file.errorString());
        return path;
    }
}

bool StoredListReadings::changed(const QString &settingsPath, const QString &key,
                                 const std::optional<QByteArray> &bytes)
{
    const QString id = settingsPath + QLatin1Char('\n') + key;
    const auto found = seen_.constFind(id);
    if (found != seen_.cend() && *found == bytes) return false;
    seen_.insert(id, bytes);
    return true;
}

} // namespace velmora
