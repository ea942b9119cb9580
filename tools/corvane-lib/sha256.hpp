// SHA-256 (FIPS 180-4), for the fingerprints a backup prints of each block's data. The build has
// no crypto library and needs none for this: the digest names data, it protects nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace corvlib {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);
// The digest in lower-case hex, 64 digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

} // namespace corvlib
