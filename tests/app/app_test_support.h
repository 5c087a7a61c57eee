#pragma once

#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_queue.h"
#include "model/settings_store.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace velmora::test {

// The settings hold one profile that nothing answers for (port 1 on the loopback), so the main
// window's start-up listing fails at once rather than reaching whatever server listens on this
// machine's 3306.
inline void storeUnreachableProfile()
{
    ConnectionProfile profile;
    profile.name = "Nowhere";
    profile.port = 1;
    const auto bytes = encodeProfileList({profile});
    ASSERT_TRUE(bytes.has_value());
    ASSERT_TRUE(SettingsStore::writeData(QString::fromLatin1(DatabaseModel::storageKey), *bytes));
}

// The text a key has in the settings file on disk, or no value when the file has no such line.
inline std::optional<QString> diskText(const QString &key)
{
    SettingsQueue::waitUntilIdle();
    QFile file(SettingsStore::filePath());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray prefix = key.toUtf8() + '=';
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(prefix)) return QString::fromUtf8(line.mid(prefix.size()).trimmed());
    return std::nullopt;
}

} // namespace velmora::test
