#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "audio/error.h"

namespace valix {

// Size of the canonical WAV header: RIFF, a 16-byte "fmt " chunk and the "data" chunk header.
inline constexpr std::size_t wavHeaderBytes = 44;

// The canonical header of a two-channel integer PCM WAV file of `frames` samples per channel
// at rateHz and bits (16 or 24). Fails with the system's size message when the sample data
// would not fit the 32-bit size fields (more than 4294967259 bytes).
result<std::array<std::uint8_t, wavHeaderBytes>> wavHeader(int rateHz, int bits,
                                                           std::uint64_t frames);

}  // namespace valix
