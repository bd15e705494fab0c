// libsecret calls for SecretServiceStore and the session-bus probe behind Available().
#include "os/secret_service_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/log.h"

namespace strata::os {

namespace {

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";

const SecretSchema* Schema() {
  // Filled field by field: the struct has reserved members that an aggregate initializer
  // would leave to -Wmissing-field-initializers.
  static const SecretSchema schema = [] {
    SecretSchema s;
    std::memset(&s, 0, sizeof s);
    s.name = "org.strata.Credentials";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = "key";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

base::Error TakeError(const char* what, GError* error) {
  std::string message = fmt::format("{}: {}", what, error ? error->message : "unknown failure");
  if (error) g_error_free(error);
  return base::Fail(std::move(message));
}

bool SessionBusConfigured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  // GLib falls back to $XDG_RUNTIME_DIR/bus when the variable is unset.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

// Calls a method of the bus daemon itself; returns the reply or nullptr.
GVariant* CallBus(GDBusConnection* bus, const char* method, GVariant* args,
                  const GVariantType* replyType, int timeoutMs) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, args, replyType,
                                     G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, nullptr);
}

}  // namespace

bool SecretServiceStore::Available(int timeoutMs) {
  if (!SessionBusConfigured()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return false;
  }
  bool available = false;
  if (GVariant* reply = CallBus(bus, "NameHasOwner", g_variant_new("(s)", kSecretsBusName),
                                G_VARIANT_TYPE("(b)"), timeoutMs)) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    available = owned;
  }
  if (!available) {
    // Not running but perhaps started on demand: a ping starts it, bounded by the timeout.
    GVariant* ping = g_dbus_connection_call_sync(
        bus, kSecretsBusName, "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer", "Ping",
        nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, nullptr);
    if (ping) {
      g_variant_unref(ping);
      available = true;
    }
  }
  g_object_unref(bus);
  return available;
}

base::Result<std::optional<std::string>> SecretServiceStore::Get(const std::string& key) {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "key", key.c_str(),
                                              nullptr);
  if (error) {
    if (secret) secret_password_free(secret);
    return TakeError("secret service lookup", error);
  }
  if (!secret) return std::optional<std::string>{};
  std::optional<std::string> value{std::string(secret)};
  secret_password_free(secret);  // wipes the copy libsecret handed us
  return value;
}

base::Status SecretServiceStore::Set(const std::string& key, const std::string& value) {
  // The C API takes a NUL-terminated text; a value with a NUL inside would be cut silently.
  if (value.find('\0') != std::string::npos) return base::Fail("secret value contains a NUL byte");
  GError* error = nullptr;
  std::string label = "Strata: " + key;
  gboolean stored = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                               value.c_str(), nullptr, &error, "key", key.c_str(),
                                               nullptr);
  if (!stored || error) return TakeError("secret service store", error);
  return base::Ok{};
}

base::Status SecretServiceStore::Delete(const std::string& key) {
  GError* error = nullptr;
  // FALSE without an error means there was nothing to remove.
  secret_password_clear_sync(Schema(), nullptr, &error, "key", key.c_str(), nullptr);
  if (error) return TakeError("secret service clear", error);
  return base::Ok{};
}

}  // namespace strata::os
