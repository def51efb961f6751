// SHA-256 (FIPS 180-4): a fixed-length digest of any text, and HMAC-SHA256 (RFC 2104)
// over it.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace base {

// The digest of the bytes.
std::array<unsigned char, 32> sha256(std::string_view bytes);
// The digest of the bytes as 64 lowercase hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// The keyed digest of `message` under `key` (any length).
std::array<unsigned char, 32> hmacSha256(std::string_view key, std::string_view message);

// Bytes as lowercase hexadecimal digits, two a byte.
std::string hexOf(std::span<const unsigned char> bytes);

}  // namespace base
