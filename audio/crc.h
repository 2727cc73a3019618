#pragma once
#include <cstdint>
#include <span>

namespace valix {

// The FLAC frame header checksum: CRC-8, polynomial x^8 + x^2 + x + 1 (0x07), initial value 0,
// no final inversion, most significant bit first.
std::uint8_t crc8(std::span<const std::uint8_t> bytes);

// The FLAC frame checksum: CRC-16, polynomial x^16 + x^15 + x^2 + 1 (0x8005), initial value 0,
// no final inversion, most significant bit first.
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

}  // namespace valix
