// Credential stores: the in-memory double, the 0600 file fallback and the store picker.
#include "os/credential_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/move_aside.h"
#include "base/unique_fd.h"
#include "base/untrusted_text.h"
#include "os/secret_service_store.h"

namespace strata::os {

namespace {

// Reads errno, so it has to run straight after the failing call, before another library call can
// change it.
std::string ErrnoText(const char* what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

// Makes each missing folder of `dir` with mode 0700; folders that exist keep their mode (the
// data folder also holds recordings and layer sets that are not ours to lock down).
base::Status MakePrivateFolders(const std::filesystem::path& dir) {
  // An empty path is where the recursion ends for a relative folder: "a/b" asks for "a", which
  // asks for "". Parents are made before children because mkdir creates one level only.
  if (dir.empty()) return base::Ok{};
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return base::Ok{};
  auto parent = dir.parent_path();
  if (parent != dir) {
    auto st = MakePrivateFolders(parent);
    if (!st) return st;
  }
  // EEXIST counts as success: another process may have made the folder since the check above, and
  // for "a/b/" the recursion has just made "a/b" itself.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return base::Fail(ErrnoText("mkdir"));
  return base::Ok{};
}

// One write may take only part of the data, so the loop goes on from `done` until all of it is
// out. An interrupted call is retried. On false, errno still describes the failed write for the
// caller's message.
bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// ---- MemoryCredentialStore ----

base::Result<std::optional<std::string>> MemoryCredentialStore::Get(const std::string& key) {
  auto it = values_.find(key);
  // An absent key is a successful result holding nullopt, which callers can tell apart from a
  // store that failed.
  if (it == values_.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

base::Status MemoryCredentialStore::Set(const std::string& key, const std::string& value) {
  values_[key] = value;
  return base::Ok{};
}

base::Status MemoryCredentialStore::Delete(const std::string& key) {
  values_.erase(key);
  return base::Ok{};
}

// ---- FileCredentialStore ----

FileCredentialStore::FileCredentialStore(std::filesystem::path file) : file_(std::move(file)) {}

// Has three outcomes. A missing, empty or untrusted file gives an empty map, a sound one gives its
// strings, and an unreadable, oversized or malformed one gives an error. The difference matters to
// Set and Delete, which stop on an error and so never replace a file they could not read.
base::Result<FileCredentialStore::Entries> FileCredentialStore::Load(bool* untrusted) const {
  if (untrusted) *untrusted = false;
  auto distrust = [&] {
    if (untrusted) *untrusted = true;
    return Entries{};
  };
  // O_NOFOLLOW: a symlink planted at our path must not make us read (or trust) another file.
  base::UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return Entries{};
    if (errno == ELOOP) {
      base::LogWarning("Credential file is a symbolic link; not trusted, read as empty");
      return distrust();
    }
    return base::Fail(ErrnoText("open credential file"));
  }
  // The checks below use the open descriptor, not the path, so they describe the very file that is
  // then read, even if the path is changed meanwhile.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return base::Fail(ErrnoText("stat credential file"));
  if (!S_ISREG(st.st_mode)) {
    base::LogWarning("Credential file is not a regular file; not trusted, read as empty");
    return distrust();
  }
  // Rejects any permission bit beyond owner read and write. Mode 0644 leaves 0044 after the mask
  // and is refused; 0600 and 0400 leave 0 and pass. Setuid, setgid and sticky bits count as extra
  // too.
  if ((st.st_mode & 07777 & ~mode_t{0600}) != 0 || st.st_uid != ::geteuid()) {
    base::LogWarning(fmt::format(
        "Credential file has mode {:04o} or another owner; others may have read it, so it is "
        "not trusted and reads as empty",
        st.st_mode & 07777));
    return distrust();
  }
  // This runs before the buffer is allocated, so the file's size cannot demand more than
  // kMaxFileBytes of memory. A file of exactly 1048576 bytes is still read.
  if (static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
    return base::Fail("credential file is larger than the limit; not read");
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(ErrnoText("read credential file"));
    // The file may have shrunk since fstat. The resize below then cuts off the zero bytes that
    // were never filled.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  if (text.empty()) return Entries{};

  // The depth is checked before the parser sees the text. With exceptions off, the parser reports
  // bad syntax as a discarded value, which the next test turns into an error.
  if (auto nesting = base::JsonNestingError(text, 8)) return base::Fail("credential file is " + *nesting);
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) {
    return base::Fail("credential file is not a JSON object");
  }
  Entries entries;
  for (auto& [key, value] : json.items()) {
    // Members of other types are passed over, since get<std::string> would throw on them.
    if (value.is_string()) entries[key] = value.get<std::string>();
  }
  return entries;
}

// Replaces the whole file with `entries`, so callers must pass the complete map, not only what
// changed. Until the rename succeeds, the existing file is untouched.
base::Status FileCredentialStore::Save(const Entries& entries) const {
  auto dir = file_.parent_path();
  auto made = MakePrivateFolders(dir);
  if (!made) return base::Fail("credential folder: " + made.error());

  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : entries) json[key] = value;
  // Invalid UTF-8 in a value must not throw across our API: replace it.
  std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  // The temporary file sits in the target's own folder because rename cannot cross file systems.
  // For "/data/credentials.json" the template is "/data/.credentials.json.XXXXXX"; mkostemp
  // overwrites the X's in place, so `tmpl` afterwards holds the real name used by unlink and
  // rename.
  std::string tmpl = (dir.empty() ? std::filesystem::path(".") : dir).string() + "/." +
                     file_.filename().string() + ".XXXXXX";
  // mkstemp creates the file 0600 already; fchmod guards against an odd umask-free platform.
  base::UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (fd.get() < 0) return base::Fail(ErrnoText("create temporary credential file"));
  auto fail = [&](const char* what) {
    // The message is built before unlink, which could overwrite errno.
    auto err = base::Fail(ErrnoText(what));
    ::unlink(tmpl.c_str());
    return err;
  };
  if (::fchmod(fd.get(), 0600) != 0) return fail("chmod temporary credential file");
  if (!WriteAll(fd.get(), text)) return fail("write temporary credential file");
  // The data must reach the disk before the rename. Otherwise a power cut could leave the final
  // name pointing at incomplete contents.
  if (::fsync(fd.get()) != 0) return fail("fsync temporary credential file");
  // Closed by hand rather than by the destructor, so that a late write error is seen while the old
  // file is still in place.
  if (fd.Close() != 0) return fail("close temporary credential file");
  if (::rename(tmpl.c_str(), file_.c_str()) != 0) return fail("replace credential file");

  // The rename itself lives in the folder; sync it so the new name survives a power cut.
  base::UniqueFd dirFd(::open((dir.empty() ? std::filesystem::path(".") : dir).c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: the new file is already in place, so a failure here does not turn the save into
  // an error.
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
  return base::Ok{};
}

// Reads the file anew on each call; nothing is cached. It does not ask for the `untrusted` flag,
// so a key in an untrusted file simply looks absent.
base::Result<std::optional<std::string>> FileCredentialStore::Get(const std::string& key) {
  auto entries = Load();
  if (!entries) return base::Fail(entries.error());
  auto it = entries->find(key);
  if (it == entries->end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

base::Result<FileCredentialStore::Entries> FileCredentialStore::LoadForChange() const {
  bool untrusted = false;
  auto entries = Load(&untrusted);
  // A damaged file is not overwritten: the user may still recover what is in it.
  if (!entries) return base::Fail(entries.error());
  if (untrusted) {
    // Its other entries are not ours to drop: keep the file under another name first.
    auto aside = base::MoveAside(file_, "untrusted");
    // If the file cannot be moved, the change is refused, because Save would otherwise replace it.
    // After a successful move `entries` is empty, so the new file starts with just the key being
    // set.
    if (!aside) return base::Fail("the untrusted credential file stays in place: " + aside.error());
    base::LogWarning("Moved the untrusted credential file aside to " + aside->string());
  }
  return entries;
}

base::Status FileCredentialStore::Set(const std::string& key, const std::string& value) {
  auto entries = LoadForChange();
  if (!entries) return base::Fail(entries.error());
  (*entries)[key] = value;
  // The value is stored only if this succeeds; the map changed above is a local copy.
  return Save(*entries);
}

// Uses Load rather than LoadForChange, so a delete never moves a file aside.
base::Status FileCredentialStore::Delete(const std::string& key) {
  bool untrusted = false;
  auto entries = Load(&untrusted);
  if (!entries) return base::Fail(entries.error());
  // Nothing of ours to remove from a file we do not trust: leave it as it is.
  if (untrusted || entries->erase(key) == 0) return base::Ok{};
  // Reached only when the key was really there; deleting an absent key causes no write.
  return Save(*entries);
}

// ---- choosing a store ----

std::filesystem::path DefaultCredentialFile() {
  // getenv returns null for an unset variable, which must not be turned into a std::string.
  // Mapping it to "" also makes a variable that is set but empty fall through to the next choice.
  auto env = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? v : "";
  };
  std::filesystem::path base;
  // This folder is used as it stands, while the other two get a "strata" subfolder: "/srv/x" gives
  // "/srv/x/credentials.json", but XDG_DATA_HOME "/srv/x" gives "/srv/x/strata/credentials.json".
  if (!env("STRATA_PERSISTENT_PATH").empty()) {
    base = env("STRATA_PERSISTENT_PATH");
  } else if (!env("XDG_DATA_HOME").empty()) {
    base = std::filesystem::path(env("XDG_DATA_HOME")) / "strata";
  } else {
    base = std::filesystem::path(env("HOME")) / ".local/share/strata";
  }
  return base / "credentials.json";
}

std::unique_ptr<CredentialStore> OpenCredentialStore(const std::filesystem::path& fallbackFile,
                                                     const std::function<bool()>& serviceAvailable) {
  // An empty function, the default argument, selects the real probe. The answer is taken once; the
  // returned store does not switch later if the service comes or goes.
  bool available = serviceAvailable ? serviceAvailable() : SecretServiceStore::Available();
  if (available) {
    base::LogInfo("Credentials are kept by the desktop's secret service");
    return std::make_unique<SecretServiceStore>();
  }
  base::LogInfo(fmt::format("No secret service answers; credentials are kept in {} (mode 0600)",
                            fallbackFile.string()));
  return std::make_unique<FileCredentialStore>(fallbackFile);
}

}  // namespace strata::os
