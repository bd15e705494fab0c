#include "engine/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/unique_fd.h"

namespace strata::engine {

namespace fs = std::filesystem;

namespace {

std::string ErrnoText(const fs::path& what, int err) { return what.string() + ": " + std::strerror(err); }

// The process's file-mode mask, read without changing it (umask() would, for every thread).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

}  // namespace

base::Status WriteFileAtomically(const fs::path& file, std::string_view contents) {
  std::error_code ec;
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (file.has_parent_path()) fs::create_directories(folder, ec);

  // The file keeps the mode it had (a private file stays private); a new one gets 0644 under the
  // user's mask, as open() would give it. A symlink in its place is replaced, never followed.
  mode_t mode = 0644 & ~CurrentUmask();
  struct stat old {};
  if (::lstat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;

  // mkostemp creates the temporary exclusively under an unguessable name: nothing planted in
  // the folder beforehand (a symlink, a FIFO) is opened instead.
  std::string tmpl = (folder / ("." + file.filename().string() + ".tmp.XXXXXX")).string();
  base::UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (fd.get() < 0) return base::Fail(ErrnoText(tmpl, errno));
  const fs::path tmp = tmpl;
  auto fail = [&](const fs::path& what) {
    int err = errno;
    ::unlink(tmp.c_str());
    return base::Fail(ErrnoText(what, err));
  };
  if (::fchmod(fd.get(), mode) != 0) return fail(tmp);
  const char* p = contents.data();
  size_t left = contents.size();
  while (left > 0) {
    ssize_t n = ::write(fd.get(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(tmp);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fail(tmp);
  if (fd.Close() != 0) return fail(tmp);
  if (::rename(tmp.c_str(), file.c_str()) != 0) return fail(file);
  // The new name lives in the folder: sync it too, so a power cut keeps the new file.
  base::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return base::Ok{};
}

template <typename Out>
static base::Result<Out> ReadCapped(const fs::path& file, std::uintmax_t cap) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return base::Fail("not a file: " + file.string());
  auto size = fs::file_size(file, ec);
  if (ec) return base::Fail(file.string() + ": " + ec.message());
  if (size > cap)
    return base::Fail(file.string() + ": file is larger than " + std::to_string(cap) + " bytes");
  std::ifstream in(file, std::ios::binary);
  if (!in) return base::Fail(file.string() + ": cannot open");
  Out out;
  out.resize(size);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size)
    return base::Fail(file.string() + ": short read");
  return out;
}

base::Result<std::string> ReadTextFile(const fs::path& file, std::uintmax_t cap) {
  return ReadCapped<std::string>(file, cap);
}

base::Result<std::vector<std::uint8_t>> ReadBinaryFile(const fs::path& file, std::uintmax_t cap) {
  return ReadCapped<std::vector<std::uint8_t>>(file, cap);
}

base::Status EnsurePrivateFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return base::Fail(folder.string() + ": " + ec.message());
  if (::chmod(folder.c_str(), 0700) != 0) return base::Fail(folder.string() + ": " + std::strerror(errno));
  return base::Ok{};
}

}  // namespace strata::engine
