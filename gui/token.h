#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace valix {

// The 16 bytes as 32 lower-case hexadecimal digits, high nibble first.
std::string hexToken(const std::array<std::uint8_t, 16>& bytes);

// A fresh path token from 16 bytes of the system's cryptographically secure random source;
// nothing when that source fails.
std::optional<std::string> drawToken();

}  // namespace valix
