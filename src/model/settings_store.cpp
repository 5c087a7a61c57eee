#include "model/settings_store.h"

#include <QSettings>
#include <QStandardPaths>

namespace velmora::SettingsStore {

namespace {

// Destroying the QSettings syncs it, so the status must be read after an explicit sync.
bool synced(QSettings &settings)
{
    settings.sync();
    return settings.status() == QSettings::NoError;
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

bool setValue(const QString &key, const QVariant &value)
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

bool writeData(const QString &key, const QByteArray &bytes)
{
    return setValue(key, QVariant(bytes));
}

bool remove(const QString &key)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.remove(key);
    return synced(settings);
}

} // namespace velmora::SettingsStore
