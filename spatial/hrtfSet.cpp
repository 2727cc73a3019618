#include "spatial/hrtfSet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "dsp/biquad.h"
#include "spatial/weightedSum.h"

namespace valix {

namespace {

// Samples of silence appended before a placement low-pass, so that the filter's ringing is kept.
constexpr std::size_t ringingRoom = 64;

// Adds the directions of ring r (n of them) around azimuth a ∈ [0, 360) with ring weight w.
void addRing(directionBlend& parts, std::size_t r, std::size_t n, double a, double w) {
  auto add = [&](std::size_t j, double weight) {
    if (weight == 0.0) return;  // a direction of weight exactly 0 is skipped
    parts.part[parts.count++] = {r, j, weight};
  };
  const double g = static_cast<double>(n) * a / 360.0;
  const double j = std::floor(g);
  const double f = g - j;
  // a just below 360 may round g up to n: that is azimuth 0 again. Comparisons rather than a
  // modulo: the 8D mode looks up four directions per block, and integer division is slow.
  const auto wrap = [n](std::size_t k) { return k == n ? 0 : k; };
  const std::size_t j0 = wrap(static_cast<std::size_t>(j));
  const std::size_t j1 = wrap(j0 + 1);
  if (j0 == j1) {
    // A ring of one direction (the zenith): every azimuth is that direction, with full weight.
    add(j0, w);
    return;
  }
  add(j0, (1.0 - f) * w);
  add(j1, f * w);
}

}  // namespace

directionBlend hrtfSet::blendOf(double azimuthDeg, double elevationDeg) const {
  // A direction that is not a number would index outside the rings; treat it as ahead, level.
  const double e = std::clamp(std::isnan(elevationDeg) ? 0.0 : elevationDeg, el.front(), el.back());
  std::size_t i = 0;
  while (i + 2 < el.size() && e >= el[i + 1]) ++i;
  double a = std::fmod(std::fmod(azimuthDeg, 360.0) + 360.0, 360.0);
  if (!(a >= 0.0 && a < 360.0)) a = 0.0;

  directionBlend parts;
  if (i + 1 >= el.size()) {
    addRing(parts, i, rings[i].size(), a, 1.0);
  } else {
    const double t = (e - el[i]) / (el[i + 1] - el[i]);
    addRing(parts, i, rings[i].size(), a, 1.0 - t);
    addRing(parts, i + 1, rings[i + 1].size(), a, t);
  }
  return parts;
}

void hrtfSet::at(dirIR& out, double azimuthDeg, double elevationDeg) const {
  const auto size = static_cast<std::size_t>(taps);
  for (auto& h : out.h)
    if (h.size() != size) h.assign(size, 0.0);
  const directionBlend parts = blendOf(azimuthDeg, elevationDeg);
  std::array<double, 4> weight{};
  for (int c = 0; c < parts.count; ++c) weight[c] = parts.part[c].weight;
  for (int k = 0; k < 2; ++k) {
    std::array<const double*, 4> src{};
    double delay = 0.0;
    for (int c = 0; c < parts.count; ++c) {
      const dirIR& d = rings[parts.part[c].ring][parts.part[c].index];
      src[c] = d.h[k].data();
      delay += weight[c] * d.delay[k];
    }
    out.delay[k] = delay;
    weightedSums<double, 4>[parts.count](out.h[k].data(), src, weight, size);
  }
}

void hrtfSet::place(std::array<std::vector<double>, 2>& out, double azimuthDeg, double elevationDeg,
                    double gain, double delaySamples, double cutoffHz) const {
  // Scratch kept per thread, so that building responses direction after direction allocates
  // only on the first call.
  thread_local dirIR d;
  thread_local std::vector<double> filtered;
  at(d, azimuthDeg, elevationDeg);
  for (int k = 0; k < 2; ++k) {
    std::span<const double> r = d.h[k];
    if (cutoffHz > 0) {
      // The response followed by silence, through a fresh low-pass section.
      filtered.resize(r.size() + ringingRoom);
      biquad filter = newLowpass(fs, cutoffHz);
      for (std::size_t i = 0; i < filtered.size(); ++i)
        filtered[i] = filter.next(i < r.size() ? r[i] : 0.0);
      r = filtered;
    }
    std::vector<double>& y = out[k];
    // A negative extra delay would read before the array; onset delays are never negative.
    const double g = d.delay[k] + std::max(delaySamples, 0.0);
    if (!(g < static_cast<double>(y.size()))) continue;
    const auto i0 = static_cast<std::size_t>(g);
    const double f = g - static_cast<double>(i0);
    const double near = (1.0 - f) * gain;
    const double far = f * gain;
    // Only taps whose two output samples both exist are added: p + 1 < len(y).
    const std::size_t count = std::min(r.size(), y.size() - 1 - i0);
    for (std::size_t m = 0; m < count; ++m) {
      y[i0 + m] += near * r[m];
      y[i0 + m + 1] += far * r[m];
    }
  }
}

}  // namespace valix
