#pragma once

#include "model/settings_queue.h"
#include "model/settings_store.h"
#include "model/write_result.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

// A list kept as one JSON data value in the settings file (profiles, history, saved queries,
// plan snapshots), shared by every instance of the program that runs on the same file.
//
// A change is not the writing of a list read at start: it is applied to what the file holds
// when the settings thread reaches it, under the file's change lock, so what another instance
// saved meanwhile is kept. A list that is not stored at all (never saved, or removed by another
// instance) is an empty list for every instance. A stored list that does not decode is still
// read as nothing at all (one bad element spoils the whole list), but before anything is written
// over it, its stored text is kept in a file beside the settings file (keepUnreadableCopy).
template <typename T>
struct StoredListFormat {
    QString key;
    // The stored form, or why the list is not stored (a success: it is left as it was without a
    // word).
    std::function<std::variant<QByteArray, WriteResult>(const std::vector<T> &)> encode;
    // Whatever reading a stored list involves besides decoding (a cap, a redaction) goes here.
    std::function<std::optional<std::vector<T>>(const QByteArray &)> decode;
};

// An encoder for a list whose failure to encode leaves the stored list as it was, unreported.
template <typename T>
std::function<std::variant<QByteArray, WriteResult>(const std::vector<T> &)> quietlyUnencodable(
    std::optional<QByteArray> (*encode)(const std::vector<T> &))
{
    return [encode](const std::vector<T> &list) -> std::variant<QByteArray, WriteResult> {
        if (std::optional<QByteArray> bytes = encode(list)) return std::move(*bytes);
        return WriteResult::success();
    };
}

template <typename T>
struct StoredListChange {
    WriteResult written;
    // The list as the file holds it after the change, when it was written.
    std::optional<std::vector<T>> stored;
    // Where the text of a list that did not decode was kept before the change replaced it.
    QString keptCopy;
};

// Writes the text of an unreadable stored value to a new file beside the settings file, readable
// by the user only, and returns its path; or the reason it could not be kept. Nothing may then
// be written over the value. The text is the value's bytes or characters; a value that reads as
// neither (a list the INI reader made of unquoted commas, a variant) is kept as the settings
// file spells it, read from the file at `settingsPath`.
std::variant<QString, WriteResult> keepUnreadableCopy(const QString &settingsPath, const QString &key,
                                                      const QVariant &stored);

// What one reader of the stored lists last read or wrote of each, so that reading them again
// after the file changed hands over only the lists that changed. The settings thread alone
// touches it.
class StoredListReadings {
public:
    // Whether the stored value (invalid: absent) differs from what was last seen under the key;
    // notes it as seen.
    bool changed(const QString &settingsPath, const QString &key, const QVariant &stored);

private:
    QHash<QString, QVariant> seen_;
};

namespace detail {
// The list a stored value holds: an empty one when none is stored (never saved, or removed by
// another instance), and none when what is stored does not decode.
template <typename T>
std::optional<std::vector<T>> storedList(const StoredListFormat<T> &format, const QVariant &stored)
{
    if (!stored.isValid()) return std::vector<T>();
    const std::optional<QByteArray> data = SettingsStore::dataValue(stored);
    return data ? format.decode(*data) : std::nullopt;
}

// Runs a change of the list on the settings thread and hands `done` the outcome the change filled
// in, with how its write went.
template <typename T>
void queueListChange(const QString &settingsPath, const QString &key, SettingsStore::Change change,
                     std::shared_ptr<StoredListChange<T>> outcome, QObject *context,
                     std::function<void(StoredListChange<T>)> done)
{
    SettingsQueue::update(settingsPath, key, std::move(change), context,
                          [outcome = std::move(outcome), done = std::move(done)](WriteResult written) {
                              outcome->written = std::move(written);
                              if (!outcome->written) outcome->stored.reset();
                              done(std::move(*outcome));
                          });
}

// Keeps the text of a stored value that is there but does not decode; a failure when it could
// not be kept, and then nothing may be written over it.
template <typename T>
std::optional<WriteResult> keepIfUnreadable(const QString &settingsPath, const StoredListFormat<T> &format,
                                            const QVariant &stored, bool decoded, StoredListChange<T> &outcome)
{
    if (!stored.isValid() || decoded) return std::nullopt;
    auto kept = keepUnreadableCopy(settingsPath, format.key, stored);
    if (auto *failure = std::get_if<WriteResult>(&kept)) return *failure;
    outcome.keptCopy = std::get<QString>(kept);
    return std::nullopt;
}
} // namespace detail

// Applies `apply` to the stored list (a failure writes nothing and is given back); a list not
// stored is an empty one. When what is stored does not decode, `fallback`, the list as the
// caller shows it with its change, is written instead, once the stored text is kept. What is
// written counts as read for `readings`, when given.
template <typename T>
void changeStoredList(const QString &settingsPath, const StoredListFormat<T> &format,
                      std::function<WriteResult(std::vector<T> &)> apply, std::vector<T> fallback, QObject *context,
                      std::function<void(StoredListChange<T>)> done,
                      std::shared_ptr<StoredListReadings> readings = nullptr)
{
    auto outcome = std::make_shared<StoredListChange<T>>();
    SettingsStore::Change change = [settingsPath, format, apply = std::move(apply), fallback = std::move(fallback),
                                    outcome, readings](const QVariant &stored) -> SettingsStore::Update {
        std::optional<std::vector<T>> list = detail::storedList(format, stored);
        if (list) {
            if (WriteResult applied = apply(*list); !applied) return SettingsStore::Update::leave(applied);
        } else {
            if (auto refused = detail::keepIfUnreadable(settingsPath, format, stored, false, *outcome))
                return SettingsStore::Update::leave(*refused);
            list = fallback;
        }
        std::variant<QByteArray, WriteResult> encoded = format.encode(*list);
        if (auto *refusal = std::get_if<WriteResult>(&encoded)) return SettingsStore::Update::leave(*refusal);
        QByteArray &bytes = std::get<QByteArray>(encoded);
        if (readings) readings->changed(settingsPath, format.key, QVariant(bytes));
        outcome->stored = std::move(list);
        return SettingsStore::Update::write(QVariant(bytes));
    };
    detail::queueListChange<T>(settingsPath, format.key, std::move(change), std::move(outcome), context,
                               std::move(done));
}

// Removes the stored list, keeping its text first when it does not decode.
template <typename T>
void eraseStoredList(const QString &settingsPath, const StoredListFormat<T> &format, QObject *context,
                     std::function<void(StoredListChange<T>)> done,
                     std::shared_ptr<StoredListReadings> readings = nullptr)
{
    auto outcome = std::make_shared<StoredListChange<T>>();
    SettingsStore::Change change = [settingsPath, format, outcome,
                                    readings](const QVariant &stored) -> SettingsStore::Update {
        const bool decoded = detail::storedList(format, stored).has_value();
        if (auto refused = detail::keepIfUnreadable(settingsPath, format, stored, decoded, *outcome))
            return SettingsStore::Update::leave(*refused);
        if (readings) readings->changed(settingsPath, format.key, QVariant());
        outcome->stored.emplace();
        return SettingsStore::Update::erase();
    };
    detail::queueListChange<T>(settingsPath, format.key, std::move(change), std::move(outcome), context,
                               std::move(done));
}

// Reads the stored list again on the settings thread; `done` gets it only when it changed since
// `readings` last saw it and it decodes, or is no longer stored (an empty list then).
template <typename T>
void rereadStoredList(const QString &settingsPath, const StoredListFormat<T> &format,
                      std::shared_ptr<StoredListReadings> readings, QObject *context,
                      std::function<void(std::vector<T>)> done)
{
    auto read = std::make_shared<std::optional<std::vector<T>>>();
    SettingsQueue::run(
        settingsPath,
        [settingsPath, format, readings, read] {
            const QVariant stored = SettingsStore::valueOnDisk(settingsPath, format.key);
            if (readings->changed(settingsPath, format.key, stored)) *read = detail::storedList(format, stored);
        },
        context,
        [read, done = std::move(done)] {
            if (*read) done(std::move(**read));
        });
}

} // namespace velmora
