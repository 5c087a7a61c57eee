#include "model/password_store.h"

#include "wire/bytes.h"
#include "wire/utf8.h"

// The search for items' paths (libsecret's secret-paths.h) is outside its frozen API, unchanged
// since 0.7.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>
#include <sys/stat.h>

// After libsecret: GDBus declares members named `signals`, which Qt defines as a keyword.
#include <QCoreApplication>

#include <cstdlib>
#include <string>
#include <utility>

namespace velmora::PasswordStore {

namespace {

constexpr const char *serviceName = "Velmora.MySQL";
constexpr const char *itemLabel = "Velmora MySQL password";

// DONT_MATCH_NAME: lookups and deletes match on the two attributes alone, so an item made by
// another tool for the same service and account (secret-tool store, a password manager) is
// the profile's password too.
const SecretSchema *schema()
{
    static const SecretSchema velmoraSchema = {
        "Velmora.MySQL",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &velmoraSchema;
}

// GLib finds the session bus through DBUS_SESSION_BUS_ADDRESS, then $XDG_RUNTIME_DIR/bus, and
// only then autolaunches one with dbus-launch when DISPLAY is set. The autolaunched bus
// activates a keyring daemon that asks for a new keyring's password on that display and the
// call waits for an answer that may never come, so the last step is never taken.
bool sessionBusReachable()
{
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char *runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (!runtimeDir || !*runtimeDir) return false;
    struct stat info {};
    const std::string socketPath = std::string(runtimeDir) + "/bus";
    return ::stat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Errors that mean there is no keyring to talk to, as opposed to one that refused.
bool meansNoKeyring(const GError *error)
{
    if (error->domain == G_IO_ERROR) return true; // the bus itself could not be reached
    if (error->domain == SECRET_ERROR) return error->code == SECRET_ERROR_NO_SUCH_OBJECT;
    if (error->domain != G_DBUS_ERROR) return false;
    switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:     // nothing provides org.freedesktop.secrets
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:   // the daemon could not be activated
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_UNKNOWN_METHOD:      // gnome-keyring's answer when no default collection exists
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
        return true;
    default:
        return false;
    }
}

struct ErrorHolder {
    GError *error = nullptr;
    ~ErrorHolder() { g_clear_error(&error); }
};

SaveResult keyringUnavailable()
{
    return {SaveOutcome::keyringUnavailable,
            QCoreApplication::translate("PasswordStore", "no system keyring is available").toStdString()};
}

// The keyring's own words: a D-Bus error reaches GLib as "GDBus.Error:<name>: <text>", and only
// the text is meant for people.
SaveResult refused(const GError *error)
{
    if (!error || !error->message || !*error->message)
        return {SaveOutcome::failed,
                QCoreApplication::translate("PasswordStore", "the keyring refused without a reason").toStdString()};
    GError *copy = g_error_copy(error);
    g_dbus_error_strip_remote_error(copy);
    SaveResult result{SaveOutcome::failed, copy->message};
    g_error_free(copy);
    return result;
}

SaveResult fromError(const GError *error)
{
    return error && meansNoKeyring(error) ? keyringUnavailable() : refused(error);
}

// Whether an item of the account is there in a locked collection. Asks for the items' paths only
// (the search that makes an object of each item leaks a little of it in libsecret), unlocks
// nothing and so never prompts.
bool lockedItemIsStored(const std::string &account)
{
    ErrorHolder holder;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &holder.error);
    if (!service) return false;
    GHashTable *attributes =
        secret_attributes_build(schema(), "service", serviceName, "account", account.c_str(), nullptr);
    gchar **locked = nullptr;
    const gboolean searched = secret_service_search_for_dbus_paths_sync(service, schema(), attributes, nullptr,
                                                                        nullptr, &locked, &holder.error);
    const bool stored = searched && locked && *locked;
    g_strfreev(locked);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    return stored;
}

} // namespace

Lookup lookup(const Uuid &id)
{
    if (!sessionBusReachable()) return {Lookup::Outcome::unavailable, {}};
    const std::string account = id.toString();
    ErrorHolder holder;
    SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &holder.error, "service", serviceName,
                                                            "account", account.c_str(), nullptr);
    if (!value) {
        if (holder.error)
            return {meansNoKeyring(holder.error) ? Lookup::Outcome::unavailable : Lookup::Outcome::unreadable, {}};
        // A locked collection keeps its items out of the lookup, which then finds nothing and says
        // so without an error.
        return {lockedItemIsStored(account) ? Lookup::Outcome::unreadable : Lookup::Outcome::absent, {}};
    }
    gsize length = 0;
    const gchar *data = secret_value_get(value, &length);
    std::string password(data, length);
    secret_value_unref(value);
    if (!isValidUtf8(asBytes(password))) return {Lookup::Outcome::unreadable, {}};
    return {Lookup::Outcome::found, std::move(password)};
}

std::string read(const Uuid &id)
{
    Lookup found = lookup(id);
    return found.outcome == Lookup::Outcome::found ? std::move(found.password) : std::string();
}

std::optional<std::string> readKnown(const Uuid &id)
{
    Lookup found = lookup(id);
    switch (found.outcome) {
    case Lookup::Outcome::found: return std::move(found.password);
    case Lookup::Outcome::absent: return std::string();
    case Lookup::Outcome::unreadable:
    case Lookup::Outcome::unavailable: break;
    }
    return std::nullopt;
}

SaveResult save(const std::string &password, const Uuid &id)
{
    if (!sessionBusReachable()) return keyringUnavailable();
    const std::string account = id.toString();

    // Clearing removes every matching item, so a profile never ends up with two.
    ErrorHolder clearHolder;
    secret_password_clear_sync(schema(), nullptr, &clearHolder.error, "service", serviceName, "account",
                               account.c_str(), nullptr);
    if (password.empty()) {
        if (clearHolder.error) return fromError(clearHolder.error);
        return {SaveOutcome::removed, {}};
    }

    // The binary form keeps every byte of the text (the plain one stops at a NUL).
    SecretValue *value = secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain");
    ErrorHolder storeHolder;
    const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, itemLabel, value,
                                                              nullptr, &storeHolder.error, "service", serviceName,
                                                              "account", account.c_str(), nullptr);
    secret_value_unref(value);
    if (stored) return {SaveOutcome::stored, {}};
    return fromError(storeHolder.error);
}

} // namespace velmora::PasswordStore
