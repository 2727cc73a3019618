#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "audio/error.h"

namespace valix {

// Size of the canonical WAV header: RIFF, a 16-byte "fmt " chunk and the "data" chunk header.
inline constexpr std::size_t wavHeaderBytes = 44;

// The canonical header of a two-channel integer PCM WAV file of `frames` samples per channel
// at rateHz and bits (16 or 24), followed after the data by chunks of trailingBytes in all
// (counted in the RIFF size). Fails with the system's size message when the sample data and
// those chunks would not fit the 32-bit size fields (more than 4294967259 bytes in all).
result<std::array<std::uint8_t, wavHeaderBytes>> wavHeader(int rateHz, int bits,
                                                           std::uint64_t frames,
                                                           std::uint64_t trailingBytes = 0);

}  // namespace valix
