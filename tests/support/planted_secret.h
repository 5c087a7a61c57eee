#pragma once

// Include before any Qt header: GDBus declares members named `signals`, which Qt defines as a
// keyword.
#include <libsecret/secret.h>

#include "wire/uuid.h"

#include <optional>
#include <string>

namespace velmora::test {

// The password store's own schema, for planting items it would never write itself and reading
// them back byte for byte.
inline const SecretSchema *velmoraSecretSchema()
{
    static const SecretSchema schema = {
        "Velmora.MySQL",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Stores `bytes` as the profile's password item, whatever they hold.
inline bool plantSecret(const Uuid &id, const std::string &bytes, const char *label = "planted")
{
    const std::string account = id.toString();
    SecretValue *value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
    GError *error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(velmoraSecretSchema(), SECRET_COLLECTION_DEFAULT, label,
                                                              value, nullptr, &error, "service", "Velmora.MySQL",
                                                              "account", account.c_str(), nullptr);
    secret_value_unref(value);
    g_clear_error(&error);
    return stored;
}

// The bytes of the profile's password item, or nothing when there is none.
inline std::optional<std::string> secretBytes(const Uuid &id)
{
    const std::string account = id.toString();
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(velmoraSecretSchema(), nullptr, &error, "service",
                                                            "Velmora.MySQL", "account", account.c_str(), nullptr);
    g_clear_error(&error);
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar *data = secret_value_get(value, &length);
    std::string bytes(data, length);
    secret_value_unref(value);
    return bytes;
}

} // namespace velmora::test
