#include "audio/pcm.h"

#include <bit>
#include <cstddef>
#include <limits>

#include "dsp/cpuClones.h"

namespace valix {

namespace {

constexpr std::int32_t signBit = INT32_MIN;
constexpr auto oneBits = std::bit_cast<std::int32_t>(1.0f);
constexpr auto minusOneBits = std::bit_cast<std::int32_t>(-1.0f);
constexpr auto infinityBits = std::bit_cast<std::int32_t>(std::numeric_limits<float>::infinity());

// x clamped to ±1, a NaN to −1, chosen on the bits with masks: g++ turns a comparison of floats
// into branches that hold the conversions and products after it, and then cannot vectorise.
float clamped(float x) {
  const auto bits = std::bit_cast<std::int32_t>(x);
  const std::int32_t magnitude = bits & ~signBit;
  const std::int32_t nan = -static_cast<std::int32_t>(magnitude > infinityBits);
  const std::int32_t beyond = -static_cast<std::int32_t>(magnitude > oneBits);
  const std::int32_t limit = (((bits & signBit) | oneBits) & ~nan) | (minusOneBits & nan);
  return std::bit_cast<float>((bits & ~beyond) | (limit & beyond));
}

template <int bytesPerSample>
void interleave(const std::int32_t* left, const std::int32_t* right, std::size_t n,
                std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto l = static_cast<std::uint32_t>(left[i]);
    const auto r = static_cast<std::uint32_t>(right[i]);
    for (int b = 0; b < bytesPerSample; ++b) out[b] = static_cast<std::uint8_t>(l >> (8 * b));
    for (int b = 0; b < bytesPerSample; ++b)
      out[bytesPerSample + b] = static_cast<std::uint8_t>(r >> (8 * b));
    out += 2 * bytesPerSample;
  }
}

}  // namespace

VALIX_CLONES_AVX2 void quantize(std::span<const float> x, int bits, std::span<std::int32_t> out) {
  const double scale = pcmScale(bits);
  const float* in = x.data();
  std::int32_t* q = out.data();
  const std::size_t n = x.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double y = static_cast<double>(clamped(in[i])) * scale;
    // Truncation, then a step away from zero when the dropped fraction is at least one half:
    // the fraction y − t is exact in doubles and lies in (−1, 1), so twice it truncates to
    // exactly +1, −1 or 0, with no comparison to stop the loop from vectorising.
    const std::int32_t t = static_cast<std::int32_t>(y);
    q[i] = t + static_cast<std::int32_t>(2.0 * (y - static_cast<double>(t)));
  }
}

void interleaveBytes(std::span<const std::int32_t> left, std::span<const std::int32_t> right,
                     int bytesPerSample, std::uint8_t* out) {
  const std::size_t n = left.size();
  switch (bytesPerSample) {
    case 1: return interleave<1>(left.data(), right.data(), n, out);
    case 2: return interleave<2>(left.data(), right.data(), n, out);
    case 3: return interleave<3>(left.data(), right.data(), n, out);
    default: return interleave<4>(left.data(), right.data(), n, out);
  }
}

}  // namespace valix
