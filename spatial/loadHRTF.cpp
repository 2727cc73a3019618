#include "spatial/loadHRTF.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>

#include "dsp/resample.h"
#include "dsp/workers.h"

// The data file, linked into the executable at build time.
extern "C" const unsigned char valixHrtfData[];
extern "C" const unsigned long valixHrtfData_size;

namespace {

constexpr std::int64_t fileRateHz = 44100;
constexpr std::size_t fileTaps = 128;
constexpr std::size_t directionBytes = 4 * (2 + 2 * fileTaps);  // two delays, two responses

// Little-endian reads at a byte offset of the data file.
std::uint32_t u32At(std::size_t offset) {
  const unsigned char* b = valixHrtfData + offset;
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
         std::uint32_t{b[3]} << 24;
}

double f32At(std::size_t offset) { return std::bit_cast<float>(u32At(offset)); }

// One direction as stored, at 44.1 kHz.
dirIR storedDirection(std::size_t offset) {
  dirIR d;
  for (std::size_t k = 0; k < 2; ++k) {
    d.delay[k] = f32At(offset + 4 * k);
    d.h[k].resize(fileTaps);
    const std::size_t first = offset + 8 + 4 * fileTaps * k;
    for (std::size_t m = 0; m < fileTaps; ++m) d.h[k][m] = f32At(first + 4 * m);
  }
  return d;
}

// Stride, in input samples, at which responses laid end to end resample exactly as each alone:
// a whole number of rate periods (so that every response starts on a whole output sample) and
// room for the kernel's reach, d = 32/min(1, r) input samples, on both sides. 0 when the period
// is too long for that to pay.
std::int64_t sharedStride(std::int64_t toHz) {
  constexpr std::int64_t longestStride = 2048;
  const std::int64_t period = fileRateHz / std::gcd(fileRateHz, toHz);
  const double reach = 32 / std::min(1.0, static_cast<double>(toHz) / fileRateHz);
  const auto needed = static_cast<std::int64_t>(fileTaps + std::ceil(reach)) + 1;
  const std::int64_t stride = period * ((needed + period - 1) / period);
  return stride <= longestStride ? stride : 0;
}

// Brings every response to toHz and scales delays and gains. Resampling keeps amplitudes, so
// without the division by u a response's area, and with it its gain, would grow by u.
// The kernel table of the resampler costs far more than 128 taps: one call for all responses
// where the rates allow it, one per response otherwise.
void toRate(const std::vector<dirIR*>& targets, int toHz) {
  const double u = static_cast<double>(toHz) / fileRateHz;
  const std::int64_t stride = sharedStride(toHz);
  const auto outTaps = static_cast<std::size_t>(std::ceil(static_cast<double>(fileTaps) * u));
  if (stride > 0) {
    const auto inStride = static_cast<std::size_t>(stride);
    const auto outStride = static_cast<std::size_t>(stride * toHz / fileRateHz);
    std::vector<double> all(2 * targets.size() * inStride, 0.0);
    for (std::size_t i = 0; i < targets.size(); ++i)
      for (std::size_t k = 0; k < 2; ++k)
        std::copy(targets[i]->h[k].begin(), targets[i]->h[k].end(),
                  all.begin() + static_cast<std::ptrdiff_t>((2 * i + k) * inStride));
    all = resample(std::move(all), fileRateHz, toHz);
    for (std::size_t i = 0; i < targets.size(); ++i)
      for (std::size_t k = 0; k < 2; ++k) {
        const auto first = all.begin() + static_cast<std::ptrdiff_t>((2 * i + k) * outStride);
        targets[i]->h[k].assign(first, first + static_cast<std::ptrdiff_t>(outTaps));
      }
  } else {
    splitWork(targets.size(), processorCount(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i)
        for (auto& h : targets[i]->h) h = resample(std::move(h), fileRateHz, toHz, 1);
    });
  }
  for (dirIR* d : targets)
    for (std::size_t k = 0; k < 2; ++k) {
      d->delay[k] *= u;
      for (double& v : d->h[k]) v /= u;
    }
}

}  // namespace

hrtfSet loadHRTF(int fsHz) {
  hrtfSet set;
  set.fs = fsHz;
  std::size_t offset = 4;
  const std::uint32_t ringCount = u32At(0);
  for (std::uint32_t r = 0; r < ringCount; ++r, offset += 8) {
    set.el.push_back(f32At(offset));
    auto& ring = set.rings.emplace_back();
    const std::uint32_t count = u32At(offset + 4);
    for (std::uint32_t j = 0; j < count; ++j)
      ring.push_back(storedDirection(offset + 8 + j * directionBytes));
    offset += count * directionBytes;
  }
  if (fsHz != fileRateHz) {
    std::vector<dirIR*> all;
    for (auto& ring : set.rings)
      for (dirIR& d : ring) all.push_back(&d);
    toRate(all, fsHz);
  }
  set.taps = static_cast<int>(set.rings[0][0].h[0].size());
  return set;
}
