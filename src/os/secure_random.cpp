/*
 * Fills buffers with random bytes from the kernel and turns 16 of them into GUID text, passing on
 * a kernel failure instead of returning a weaker value.
 */
#include "os/secure_random.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace strata::os {

base::Status FillSecureRandom(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // May deliver fewer bytes than asked, hence the loop. With flags 0 it waits until the kernel's
    // source is initialised.
    ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return base::Fail(std::string("secure random source failed: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return base::Ok{};
}

std::string FormatGuidV4(std::span<const std::uint8_t, 16> bytes) {
  std::array<std::uint8_t, 16> b;
  std::copy(bytes.begin(), bytes.end(), b.begin());
  // Only the top bits are replaced: 0xFF becomes 0x4F here and 0xBF below, leaving 122 random
  // bits.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(kHex[b[i] >> 4]);
    s.push_back(kHex[b[i] & 0x0F]);
  }
  return s;
}

base::Result<std::string> NewGuid() {
  std::array<std::uint8_t, 16> bytes{};
  auto filled = FillSecureRandom(bytes);
  if (!filled) return base::Fail(filled.error());
  return FormatGuidV4(bytes);
}

}  // namespace strata::os
