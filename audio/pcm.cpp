#include "audio/pcm.h"

#include <cstddef>

namespace valix {

void quantize(std::span<const float> x, int bits, std::span<std::int32_t> out) {
  const double scale = pcmScale(bits);
  const float* in = x.data();
  std::int32_t* q = out.data();
  const std::size_t n = x.size();
  // Written so that the loop vectorises: truncation, then a step away from zero when the
  // dropped fraction is at least one half. The fraction y − trunc(y) is exact in doubles.
  for (std::size_t i = 0; i < n; ++i) {
    double v = in[i] >= -1.0f ? in[i] : -1.0;
    v = v <= 1.0 ? v : 1.0;
    const double y = v * scale;
    const std::int32_t t = static_cast<std::int32_t>(y);
    const double fraction = y - static_cast<double>(t);
    q[i] = t + static_cast<std::int32_t>(fraction >= 0.5) -
           static_cast<std::int32_t>(fraction <= -0.5);
  }
}

namespace {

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
