#include "engine/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

namespace strata::engine {

namespace fs = std::filesystem;

base::Status WriteFileAtomically(const fs::path& file, std::string_view contents) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  std::random_device rd;
  fs::path tmp = file;
  tmp += ".tmp" + std::to_string(rd() % 1000000);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return base::Fail(tmp.string() + ": " + std::strerror(errno));
  const char* p = contents.data();
  size_t left = contents.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return base::Fail(tmp.string() + ": " + std::strerror(err));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return base::Fail(tmp.string() + ": " + std::strerror(err));
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return base::Fail(file.string() + ": " + std::strerror(err));
  }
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
