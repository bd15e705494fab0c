// CredentialStore over the desktop's secret service (libsecret: GNOME Keyring, KWallet...).
// Serves OpenCredentialStore(); the login code sees only the CredentialStore interface.
//
// Items use the schema "org.strata.Credentials" with one string attribute "key".
// Thread: main thread. The calls use libsecret's synchronous API: they may block briefly on
// the session bus, and longer if the keyring is locked and the desktop asks for the password.
// Values are never logged.
#pragma once

#include "os/credential_store.h"

namespace strata::os {

class SecretServiceStore final : public CredentialStore {
 public:
  base::Result<std::optional<std::string>> Get(const std::string& key) override;
  base::Status Set(const std::string& key, const std::string& value) override;
  base::Status Delete(const std::string& key) override;
  const char* Name() const override { return "secret service"; }

  // Whether a secret service answers on the session bus within `timeoutMs` (milliseconds).
  // Does not touch GLib at all when no session bus is configured, so it is cheap in CI.
  static bool Available(int timeoutMs = 1000);
};

}  // namespace strata::os
