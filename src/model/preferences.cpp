#include "model/preferences.h"

#include "model/settings_store.h"

#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace velmora {

namespace {

// The value's text as the INI file holds it. A value this process wrote may still be cached
// with its native type; converting it the way QSettings writes it keeps a read the same
// whether it comes from the cache or the disk. Lists, byte arrays and the like have no
// scalar text and count as another kind.
std::optional<QString> storedText(const QString &key)
{
    const QVariant stored = SettingsStore::value(key);
    switch (stored.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return stored.toString();
    default:
        return std::nullopt;
    }
}

} // namespace

bool boolPreference(const QString &key, bool fallback)
{
    const auto text = storedText(key);
    if (!text) return fallback;
    if (*text == QLatin1String("true")) return true;
    if (*text == QLatin1String("false")) return false;
    return fallback;
}

qint64 intPreference(const QString &key, qint64 fallback)
{
    const auto text = storedText(key);
    if (!text) return fallback;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    return ok ? value : fallback;
}

double doublePreference(const QString &key, double fallback)
{
    const auto text = storedText(key);
    if (!text) return fallback;
    bool ok = false;
    const double value = text->toDouble(&ok);
    // toDouble accepts "inf" and "nan", which no control writes and no size can use.
    return ok && std::isfinite(value) ? value : fallback;
}

QString stringPreference(const QString &key, const QString &fallback)
{
    return storedText(key).value_or(fallback);
}

bool preference(const PreferenceKey<bool> &key)
{
    return boolPreference(QString::fromLatin1(key.name), key.fallback);
}

qint64 preference(const PreferenceKey<qint64> &key)
{
    return intPreference(QString::fromLatin1(key.name), key.fallback);
}

double preference(const PreferenceKey<double> &key)
{
    return doublePreference(QString::fromLatin1(key.name), key.fallback);
}

QString preference(const PreferenceKey<const char *> &key)
{
    return stringPreference(QString::fromLatin1(key.name), QString::fromUtf8(key.fallback));
}

namespace {

// The stored value read as a whole number the way a typed integer read does it: absent, or
// anything that is not a number, is 0; a number with a fraction keeps its whole part; a number
// beyond 64 bits saturates. Numbers arrive as text in any form a writer may have used: a double
// written by QSettings reads back as "1e+06".
qint64 storedWholeNumber(const QString &key)
{
    const auto text = storedText(key);
    if (!text) return 0;
    bool ok = false;
    const qint64 whole = text->toLongLong(&ok, 10);
    if (ok) return whole;
    const double number = text->toDouble(&ok);
    if (!ok || !std::isfinite(number)) return 0;
    constexpr double limit = 9.2e18; // just inside the range of qint64
    if (number >= limit) return std::numeric_limits<qint64>::max();
    if (number <= -limit) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(number); // toward zero
}

} // namespace

qint64 tablePreviewRowLimit()
{
    constexpr qint64 defaultLimit = 500;
    constexpr qint64 maximumLimit = 100000;
    const qint64 stored = storedWholeNumber(QString::fromLatin1(PreferenceKeys::defaultRowLimit.name));
    if (stored <= 0) return defaultLimit;
    return std::min(stored, maximumLimit);
}

} // namespace velmora
