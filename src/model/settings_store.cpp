#include "model/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace velmora::SettingsStore {

namespace {

// The file holds the query history and the saved queries: like the keyring that holds the
// passwords, it is the user's alone. QSettings rewrites it through QSaveFile, which gives the new
// file the permissions of the one it replaces, so a file made private before its first write
// stays private.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions othersAccess = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                  | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                  | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Takes from an existing file every access but its owner's (a file left by an older version).
void tighten(const QString &path)
{
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    if (permissions & othersAccess) QFile::setPermissions(path, permissions & ~othersAccess);
}

// Before a write: a missing file is made, empty and readable by the user only, so it never
// exists with wider access. A failure here is left to the write, which then reports it.
void preparePrivateFile(const QString &path)
{
    if (QFileInfo::exists(path)) {
        tighten(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    (void)file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
}

// Destroying the QSettings syncs it, so the status must be read after an explicit sync.
WriteResult synced(QSettings &settings)
{
    settings.sync();
    const QString file = settings.fileName();
    if (QFileInfo::exists(file)) tighten(file);
    switch (settings.status()) {
    case QSettings::NoError:
        return WriteResult::success();
    case QSettings::FormatError:
        return WriteResult::failure(
            QCoreApplication::translate("SettingsStore", "%1 is not a readable settings file").arg(file));
    case QSettings::AccessError:
        break;
    }
    return WriteResult::failure(QCoreApplication::translate("SettingsStore", "%1 cannot be written").arg(file));
}

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Velmora/Velmora.conf");
}

QVariant value(const QString &key)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    return settings.value(key);
}

WriteResult setValue(const QString &key, const QVariant &value)
{
    preparePrivateFile(filePath());
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(key, value);
    return synced(settings);
}

std::optional<QByteArray> readData(const QString &key)
{
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QByteArray) return std::nullopt;
    return stored.toByteArray();
}

WriteResult writeData(const QString &key, const QByteArray &bytes)
{
    return setValue(key, QVariant(bytes));
}

WriteResult remove(const QString &key)
{
    // Removing from a store that has no file makes none.
    if (QFileInfo::exists(filePath())) tighten(filePath());
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.remove(key);
    return synced(settings);
}

} // namespace velmora::SettingsStore
