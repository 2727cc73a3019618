#include "audio/crc.h"

#include <array>
#include <cstddef>

namespace valix {

namespace {

// Remainder tables of a most-significant-bit-first CRC: table[i] is the CRC of byte i.
template <class T>
constexpr std::array<T, 256> byteTable(T polynomial) {
  constexpr int width = 8 * sizeof(T);
  std::array<T, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    T c = static_cast<T>(i << (width - 8));
    for (int bit = 0; bit < 8; ++bit) {
      c = static_cast<T>((c >> (width - 1)) ? (c << 1) ^ polynomial : c << 1);
    }
    table[i] = c;
  }
  return table;
}

constexpr auto crc8Table = byteTable<std::uint8_t>(0x07);

// Slicing by 8 for CRC-16: slice[n][i] is the CRC of byte i followed by n zero bytes, so eight
// input bytes are folded with eight independent lookups instead of a chain of eight.
constexpr std::array<std::array<std::uint16_t, 256>, 8> crc16Slices() {
  std::array<std::array<std::uint16_t, 256>, 8> slice{};
  slice[0] = byteTable<std::uint16_t>(0x8005);
  for (std::size_t n = 1; n < 8; ++n) {
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint16_t prev = slice[n - 1][i];
      slice[n][i] = static_cast<std::uint16_t>((prev << 8) ^ slice[0][prev >> 8]);
    }
  }
  return slice;
}

constexpr auto crc16Slice = crc16Slices();

}  // namespace

std::uint8_t crc8(std::span<const std::uint8_t> bytes) {
  std::uint8_t c = 0;
  for (const std::uint8_t b : bytes) c = crc8Table[c ^ b];
  return c;
}

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t c = 0;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    // The running CRC meets the first two bytes; the other six only pass through the tables.
    const std::uint8_t b0 = static_cast<std::uint8_t>(p[0] ^ (c >> 8));
    const std::uint8_t b1 = static_cast<std::uint8_t>(p[1] ^ (c & 0xFF));
    c = static_cast<std::uint16_t>(crc16Slice[7][b0] ^ crc16Slice[6][b1] ^ crc16Slice[5][p[2]] ^
                                   crc16Slice[4][p[3]] ^ crc16Slice[3][p[4]] ^ crc16Slice[2][p[5]] ^
                                   crc16Slice[1][p[6]] ^ crc16Slice[0][p[7]]);
  }
  for (; n > 0; --n, ++p) c = static_cast<std::uint16_t>((c << 8) ^ crc16Slice[0][(c >> 8) ^ *p]);
  return c;
}

}  // namespace valix
