#pragma once
#include <cstdint>
#include <span>

namespace valix {

// Integer full scale at a bit depth: 2^(bits − 1) − 1, so 32767 at 16 bits and 8388607 at 24.
constexpr std::int32_t pcmScale(int bits) { return (std::int32_t{1} << (bits - 1)) - 1; }

// Converts samples (full scale ±1) to integers at `bits` (2 to 31): clamps to ±1, multiplies
// by pcmScale(bits) and rounds to the nearest integer, halves away from zero, without dither.
// A NaN becomes −pcmScale(bits). out must hold at least x.size() values.
void quantize(std::span<const float> x, int bits, std::span<std::int32_t> out);

// Interleaves left[i], right[i] as little-endian two's-complement integers of bytesPerSample
// bytes (1 to 4), the layout of WAV data and of the FLAC MD5 input. Writes exactly
// left.size() × 2 × bytesPerSample bytes to out; right must be at least as long as left.
void interleaveBytes(std::span<const std::int32_t> left, std::span<const std::int32_t> right,
                     int bytesPerSample, std::uint8_t* out);

}  // namespace valix
