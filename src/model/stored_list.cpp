#include "model/stored_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

namespace {

// The value's text: a data value's bytes, a text's characters. Anything else the INI reader made
// of the line (a list, where commas were not quoted; a variant) has no text of its own that
// gives the line back, so the line's own bytes are kept.
std::optional<QByteArray> storedText(const QString &settingsPath, const QString &key, const QVariant &stored)
{
    if (const auto data = SettingsStore::dataValue(stored)) return *data;
    if (stored.typeId() == QMetaType::QString) return stored.toString().toUtf8();
    return SettingsStore::spellingOnDisk(settingsPath, key);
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
    const std::optional<QByteArray> found = storedText(settingsPath, key, stored);
    if (!found)
        return WriteResult::failure(
            QCoreApplication::translate("StoredList", "the unreadable stored list could not be read from %1 to be kept")
                .arg(settingsPath));
    const QByteArray &text = *found;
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

bool StoredListReadings::changed(const QString &settingsPath, const QString &key, const QVariant &stored)
{
    const QString id = settingsPath + QLatin1Char('\n') + key;
    const auto found = seen_.constFind(id);
    if (found != seen_.cend() && found->typeId() == stored.typeId() && *found == stored) return false;
    seen_.insert(id, stored);
    return true;
}

} // namespace velmora
