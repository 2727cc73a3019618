#include "analysis/findTone.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>

#include "dsp/realFFT.h"

namespace valix {

namespace {

// The largest window: 0.34 Hz bins at 44.1 kHz, about three seconds of signal.
constexpr std::size_t kMaxWindow = 131072;
// Below this the bins are too wide (10.8 Hz at 44.1 kHz) to say anything about the tone.
constexpr std::size_t kMinWindow = 4096;
// Half-width of the searched range, Hz.
constexpr double kSearchHz = 1;
// Keeps logarithms of empty bins finite; also the level floor, -240 dB.
constexpr double kTiny = 1e-12;

// The bins searched for a tone near expectedHz, none when the range is empty.
struct searchRange {
  std::size_t lo = 1, hi = 0;
  bool empty() const { return lo > hi; }
};

searchRange rangeOf(double expectedHz, double binHz, std::size_t size) {
  const double top = static_cast<double>(size / 2 - 2);
  // Clamped in floating point first, so that a frequency far outside the spectrum (or not a
  // number) leaves an empty range instead of an unrepresentable index.
  const double first = std::max(std::floor((expectedHz - kSearchHz) / binHz), 1.0);
  const double last = std::min(std::floor((expectedHz + kSearchHz) / binHz) + 1, top);
  if (!(first <= last)) return {};
  return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

// The channel's middle `size` samples through a Hann window, transformed.
realFFT spectrumOf(std::span<const float> channel, std::size_t size) {
  realFFT t = newRealFFT(size);
  const std::span<double> x = samples(t);
  const std::size_t start = (channel.size() - size) / 2;
  for (std::size_t k = 0; k < size; ++k) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) /
                                          static_cast<double>(size));
    x[k] = w * channel[start + k];
  }
  transform(t);
  return t;
}

// The strongest bin of the range, refined by a parabola through log magnitudes.
toneReading readTone(const realFFT& t, searchRange r, double binHz) {
  const auto magnitude = [&](std::size_t k) { return std::sqrt(std::norm(bin(t, k))); };
  std::size_t peak = r.lo;
  double peakMag = magnitude(r.lo);
  for (std::size_t k = r.lo + 1; k <= r.hi; ++k) {
    const double m = magnitude(k);
    if (m > peakMag) {
      peak = k;
      peakMag = m;
    }
  }
  const double u = std::log(magnitude(peak - 1) + kTiny);
  const double v = std::log(peakMag + kTiny);
  const double w = std::log(magnitude(peak + 1) + kTiny);
  const double d = u - 2 * v + w;
  const double delta = std::clamp(d < 0 ? 0.5 * (u - w) / d : 0.0, -0.5, 0.5);
  // A sine of amplitude a gives a peak of a·N/4 through the Hann window.
  return {(static_cast<double>(peak) + delta) * binHz,
          20 * std::log10(kTiny + 4 * peakMag / static_cast<double>(t.n))};
}

}  // namespace

std::vector<toneReading> findTones(std::span<const float> channel, int rateHz,
                                   std::span<const double> expectedHz) {
  std::vector<toneReading> readings(expectedHz.size());
  std::size_t size = kMaxWindow;
  while (size > channel.size()) size /= 2;
  if (size < kMinWindow || rateHz <= 0) return readings;
  const double binHz = static_cast<double>(rateHz) / static_cast<double>(size);
  std::optional<realFFT> spectrum;
  for (std::size_t i = 0; i < expectedHz.size(); ++i) {
    const searchRange r = rangeOf(expectedHz[i], binHz, size);
    if (r.empty()) continue;
    if (!spectrum) spectrum = spectrumOf(channel, size);
    readings[i] = readTone(*spectrum, r, binHz);
  }
  return readings;
}

toneReading findTone(std::span<const float> channel, int rateHz, double expectedHz) {
  return findTones(channel, rateHz, {&expectedHz, 1})[0];
}

}  // namespace valix
