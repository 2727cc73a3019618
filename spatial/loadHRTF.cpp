#include "spatial/loadHRTF.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "dsp/resample.h"
#include "dsp/workers.h"
#include "spatial/storedGrid.h"

namespace valix {

// The data file, linked into the executable at build time.
extern "C" const unsigned char valixHrtfData[];
extern "C" const unsigned long valixHrtfData_size;

namespace {

constexpr int fileRateHz = storedRateHz;
constexpr std::size_t fileTaps = storedTaps;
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

// Brings every response from fromHz to toHz and scales delays and gains. Resampling keeps
// amplitudes, so without the division by u a response's area, and with it its gain, would grow by
// u. The converter's kernel table costs far more than 128 taps: it is built once for all
// responses.
void toRate(const std::vector<dirIR*>& targets, int fromHz, int toHz) {
  const double u = static_cast<double>(toHz) / fromHz;
  const resampler convert(fromHz, toHz);
  splitWork(targets.size(), processorCount(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      for (auto& h : targets[i]->h) h = convert(std::move(h), 1);
  });
  for (dirIR* d : targets)
    for (std::size_t k = 0; k < 2; ++k) {
      d->delay[k] *= u;
      for (double& v : d->h[k]) v /= u;
    }
}

}  // namespace

hrtfSet atRate(hrtfSet set, int fsHz) {
  if (fsHz != set.fs) {
    std::vector<dirIR*> all;
    for (auto& ring : set.rings)
      for (dirIR& d : ring) all.push_back(&d);
    toRate(all, set.fs, fsHz);
    set.fs = fsHz;
    set.taps = static_cast<int>(set.rings[0][0].h[0].size());
  }
  return set;
}

hrtfSet loadHRTF(int fsHz) {
  hrtfSet set;
  set.fs = fileRateHz;
  set.taps = static_cast<int>(fileTaps);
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
  return atRate(std::move(set), fsHz);
}

}  // namespace valix
