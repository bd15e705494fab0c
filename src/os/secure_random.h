// Random bytes from the operating system's secure source (getrandom), and version 4 GUIDs made
// from them. Serves the login, whose state value must not be guessable. Any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace strata::os {

// Fills `out` completely, or fails when the kernel's source cannot deliver.
base::Status FillSecureRandom(std::span<std::uint8_t> out);

// A random (version 4, RFC 4122 variant) GUID in its 36-character form: lowercase hexadecimal
// digits in groups of 8, 4, 4, 4 and 12, joined by hyphens.
base::Result<std::string> NewGuid();

// The same form from 16 given bytes (version and variant bits are set here); for tests.
std::string FormatGuidV4(std::span<const std::uint8_t, 16> bytes);

}  // namespace strata::os
