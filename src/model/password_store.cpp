#include "model/password_store.h"

#include "wire/bytes.h"
#include "wire/utf8.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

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

} // namespace

std::string read(const Uuid &id)
{
    if (!sessionBusReachable()) return {};
    const std::string account = id.toString();
    ErrorHolder holder;
    SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &holder.error, "service", serviceName,
                                                            "account", account.c_str(), nullptr);
    if (!value) return {};
    gsize length = 0;
    const gchar *data = secret_value_get(value, &length);
    std::string password(data, length);
    secret_value_unref(value);
    if (!isValidUtf8(asBytes(password))) return {};
    return password;
}

SaveOutcome save(const std::string &password, const Uuid &id)
{
    if (!sessionBusReachable()) return SaveOutcome::keyringUnavailable;
    const std::string account = id.toString();

    // Clearing removes every matching item, so a profile never ends up with two.
    ErrorHolder clearHolder;
    secret_password_clear_sync(schema(), nullptr, &clearHolder.error, "service", serviceName, "account",
                               account.c_str(), nullptr);
    if (password.empty()) {
        if (clearHolder.error && meansNoKeyring(clearHolder.error)) return SaveOutcome::keyringUnavailable;
        return clearHolder.error ? SaveOutcome::failed : SaveOutcome::removed;
    }

    // The binary form keeps every byte of the text (the plain one stops at a NUL).
    SecretValue *value = secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain");
    ErrorHolder storeHolder;
    const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, itemLabel, value,
                                                              nullptr, &storeHolder.error, "service", serviceName,
                                                              "account", account.c_str(), nullptr);
    secret_value_unref(value);
    if (stored) return SaveOutcome::stored;
    if (storeHolder.error && meansNoKeyring(storeHolder.error)) return SaveOutcome::keyringUnavailable;
    return SaveOutcome::failed;
}

} // namespace velmora::PasswordStore
