#include "spatial/mode3D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <span>

#include "dsp/conv2.h"
#include "dsp/workers.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Keeps the loudness match defined for a silent result.
constexpr double energyFloor = 1e-20;

// A zeroed array of n samples, its memory obtained in as few steps as the system allows. A
// track-sized array otherwise takes one page fault per 4 KiB on first touch, which on virtual
// machines costs more than the convolution that fills it: ask for huge pages, and for the whole
// range to be mapped in one call. Both are hints; without them the array is the same.
std::vector<double> trackArray(std::size_t n) {
  std::vector<double> v;
  v.reserve(n);
#if defined(__linux__)
  const auto pageBytes = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
  const std::uintptr_t alignedBegin = (begin + pageBytes - 1) / pageBytes * pageBytes;
  const std::uintptr_t end = begin + n * sizeof(double);
  if (end > alignedBegin) {
    void* const range = reinterpret_cast<void*>(alignedBegin);
#if defined(MADV_HUGEPAGE)
    madvise(range, end - alignedBegin, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
    madvise(range, end - alignedBegin, MADV_POPULATE_WRITE);
#endif
  }
#endif
  v.resize(n);
  return v;
}

double energy(std::span<const double> x) { return std::inner_product(x.begin(), x.end(), x.begin(), 0.0); }

}  // namespace

stereo mode3D(int fsHz, double mix, double delayMs, const stereo& in,
              const std::array<std::vector<double>, 4>& irs) {
  return mode3D(fsHz, mix, delayMs, in, irs, processorCount());
}

stereo mode3D(int fsHz, double mix, double delayMs, const stereo& in,
              const std::array<std::vector<double>, 4>& irs, unsigned workers) {
  const std::size_t n = in.frames();
  // Each ear's processed sound is as long as the longer of its two convolutions.
  const std::array<std::size_t, 2> wetLength{n + std::max(irs[0].size(), irs[2].size()) - 1,
                                              n + std::max(irs[1].size(), irs[3].size()) - 1};
  const auto delaySamples = static_cast<std::size_t>(fsHz * (delayMs / 1000));
  const std::size_t length = std::max({wetLength[0], wetLength[1], delaySamples + n});

  // The output arrays first hold the processed sound, then become the mix in place: no second
  // copy of the track.
  stereo out;
  out.ch[0] = trackArray(length);
  out.ch[1] = trackArray(length);
  conv2x2Add(in.ch[0], in.ch[1], {irs[0], irs[1], irs[2], irs[3]},
             std::span<double>(out.ch[0]).first(wetLength[0]),
             std::span<double>(out.ch[1]).first(wetLength[1]), workers);

  const double inEnergy = energy(in.ch[0]) + energy(in.ch[1]);
  const double wetEnergy = energy(out.ch[0]) + energy(out.ch[1]);
  const double wetGain = std::sqrt(inEnergy / (wetEnergy + energyFloor)) * mix;
  const double dryGain = 1 - mix;
  for (std::size_t m = 0; m < 2; ++m) {
    auto& y = out.ch[m];
    for (double& v : y) v *= wetGain;
    const auto& x = in.ch[m];
    for (std::size_t v = 0; v < x.size(); ++v) y[delaySamples + v] += dryGain * x[v];
  }
  return out;
}
