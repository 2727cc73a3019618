/*
 * Makes the path token: drawToken fills 16 bytes from getrandom, then hexToken spells them as 32
 * lower-case hexadecimal digits.
 */
#include "gui/token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>

namespace valix {

std::string hexToken(const std::array<std::uint8_t, 16>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size());
  for (std::uint8_t b : bytes) {
    // Example: the byte 0xa7 appends 'a' from its high nibble, then '7' from its low one.
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

std::optional<std::string> drawToken() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      // An interrupted call is retried; a short read only advances `filled`, and the loop asks
      // again for the rest.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  return hexToken(bytes);
}

}  // namespace valix
