// SHA-256 (FIPS 180-4): a fixed-length digest of any text.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The digest of the bytes as 64 lowercase hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace base
