#include "spatial/loadHRTF.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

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
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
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

}  // namespace

hrtfSet loadHRTF(int fsHz) {
  hrtfSet set;
  set.fs = fsHz;
  std::vector<std::size_t> offsets;  // of every direction, to convert them in parallel below
  std::size_t offset = 4;
  const std::uint32_t ringCount = u32At(0);
  for (std::uint32_t r = 0; r < ringCount; ++r) {
    set.el.push_back(f32At(offset));
    const std::uint32_t count = u32At(offset + 4);
    offset += 8;
    set.rings.emplace_back(count);
    for (std::uint32_t j = 0; j < count; ++j, offset += directionBytes) offsets.push_back(offset);
  }

  // Resampling keeps amplitudes, so a response's area, and with it its gain, would grow by u
  // without the division.
  const double u = static_cast<double>(fsHz) / fileRateHz;
  std::vector<dirIR*> targets;
  for (auto& ring : set.rings)
    for (dirIR& d : ring) targets.push_back(&d);
  splitWork(targets.size(), processorCount(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      dirIR d = storedDirection(offsets[i]);
      if (fsHz != fileRateHz)
        for (std::size_t k = 0; k < 2; ++k) {
          d.delay[k] *= u;
          d.h[k] = resample(std::move(d.h[k]), fileRateHz, fsHz, 1);
          for (double& v : d.h[k]) v /= u;
        }
      *targets[i] = std::move(d);
    }
  });
  set.taps = static_cast<int>(set.rings[0][0].h[0].size());
  return set;
}
