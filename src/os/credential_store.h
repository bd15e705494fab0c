// Protected storage for the user's secrets (login tokens), keyed by a short name.
// Serves the login and opening screens; the app picks the store once with OpenCredentialStore().
//
// Thread: every store is called from the main thread only; none is thread-safe.
// Values are secrets: no store ever writes a value to the log, only key names and outcomes.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace strata::os {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The value under `key`; nullopt when nothing is stored. An error means the store could not
  // be read (the caller treats it as "no value" and goes on).
  virtual base::Result<std::optional<std::string>> Get(const std::string& key) = 0;
  // Stores or replaces the value under `key`.
  virtual base::Status Set(const std::string& key, const std::string& value) = 0;
  // Removes `key`; removing an absent key succeeds.
  virtual base::Status Delete(const std::string& key) = 0;

  // For the log line that says which store is in use.
  virtual const char* Name() const = 0;
};

// Test double: a map in memory.
class MemoryCredentialStore final : public CredentialStore {
 public:
  base::Result<std::optional<std::string>> Get(const std::string& key) override;
  base::Status Set(const std::string& key, const std::string& value) override;
  base::Status Delete(const std::string& key) override;
  const char* Name() const override { return "memory"; }

  const std::map<std::string, std::string>& values() const { return values_; }

 private:
  std::map<std::string, std::string> values_;
};

// Fallback for machines without a secret service: one JSON object of strings in a file the
// user alone may read (mode 0600, folder created 0700). Every change rewrites the whole file
// through a temporary name, fsync and rename, so a crash leaves the old or the new file.
// A file readable by others (mode wider than 0600), not ours, or not a regular file is not
// trusted: a warning is logged and it reads as empty; the next Set first moves it aside
// ("credentials.json.untrusted-<time>") and then writes a 0600 file.
class FileCredentialStore final : public CredentialStore {
 public:
  // The file is not touched until the first call.
  explicit FileCredentialStore(std::filesystem::path file);

  base::Result<std::optional<std::string>> Get(const std::string& key) override;
  base::Status Set(const std::string& key, const std::string& value) override;
  base::Status Delete(const std::string& key) override;
  const char* Name() const override { return "file"; }

  const std::filesystem::path& file() const { return file_; }

  // Bigger files are refused as damaged rather than read into memory.
  static constexpr std::size_t kMaxFileBytes = 1 << 20;

 private:
  using Entries = std::map<std::string, std::string>;
  // `untrusted` (when given) says whether the file was there but not trusted (read as empty).
  base::Result<Entries> Load(bool* untrusted = nullptr) const;
  // Load for a Set: an untrusted file is first moved aside, so its entries are never lost.
  base::Result<Entries> LoadForChange() const;
  base::Status Save(const Entries& entries) const;

  std::filesystem::path file_;
};

// $STRATA_PERSISTENT_PATH, else $XDG_DATA_HOME/strata, else ~/.local/share/strata; plus
// "credentials.json".
std::filesystem::path DefaultCredentialFile();

// The secret service when one answers (see SecretServiceStore::Available), else the file
// store at `fallbackFile`. Logs which one it picked. `serviceAvailable` is injectable so tests
// need no session bus.
std::unique_ptr<CredentialStore> OpenCredentialStore(
    const std::filesystem::path& fallbackFile = DefaultCredentialFile(),
    const std::function<bool()>& serviceAvailable = {});

}  // namespace strata::os
