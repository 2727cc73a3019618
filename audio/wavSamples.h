#pragma once
#include <cstddef>
#include <cstdint>

#include "audio/wavLayout.h"

namespace valix {

// Converts n whole frames of WAV data at `frames` (interleaved, `channels` per frame, in the
// stored format) into left[0, n) and right[0, n), full scale ±1: integers divided by 2^(bits-1),
// floats kept as they are, NaN and infinite samples as silence. The right channel reads source
// channel 1, or channel 0 again for a mono file.
using frameConverter = void (*)(const std::uint8_t* frames, std::size_t n, std::size_t channels,
                                float* left, float* right);

// The converter of integer PCM of 8, 16, 24 or 32 bits or IEEE float of 32 or 64 bits; null for
// any other format.
frameConverter converterFor(const wavFormat& format);

// Bytes of one sample of the format (0 when no converter takes it).
std::size_t sampleBytes(const wavFormat& format);

}  // namespace valix
