#include "model/settings_store.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

namespace velmora::SettingsStore {

namespace {

// Destroying the QSettings syncs it, so the status must be read after an explicit sync.
WriteResult synced(QSettings &settings)
{
    settings.sync();
    const QString file = settings.fileName();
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
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.remove(key);
    return synced(settings);
}

} // namespace velmora::SettingsStore
