#include "spatial/hrtfSet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "dsp/biquad.h"

namespace {

// Samples of silence appended before a placement low-pass, so that the filter's ringing is kept.
constexpr std::size_t ringingRoom = 64;

// Adds weight × one measured direction into out (both ears, delays and responses).
void addWeighted(dirIR& out, const dirIR& d, double weight) {
  for (int k = 0; k < 2; ++k) {
    out.delay[k] += weight * d.delay[k];
    double* dst = out.h[k].data();
    const double* src = d.h[k].data();
    const std::size_t n = out.h[k].size();
    for (std::size_t l = 0; l < n; ++l) dst[l] += weight * src[l];
  }
}

// Adds the ring's blend at azimuth a ∈ [0, 360) with ring weight w.
void addRing(dirIR& out, const std::vector<dirIR>& ring, double a, double w) {
  const std::size_t n = ring.size();
  const double g = static_cast<double>(n) * a / 360.0;
  const double j = std::floor(g);
  const double f = g - j;
  // a just below 360 may round g up to n: that is azimuth 0 again, hence the modulo.
  const std::size_t j0 = static_cast<std::size_t>(j) % n;
  const std::size_t j1 = (j0 + 1) % n;
  if (j0 == j1) {
    // A ring of one direction (the zenith): every azimuth is that direction, with full weight.
    if (w != 0.0) addWeighted(out, ring[j0], w);
    return;
  }
  if ((1.0 - f) * w != 0.0) addWeighted(out, ring[j0], (1.0 - f) * w);
  if (f * w != 0.0) addWeighted(out, ring[j1], f * w);
}

}  // namespace

void hrtfSet::at(dirIR& out, double azimuthDeg, double elevationDeg) const {
  const auto size = static_cast<std::size_t>(taps);
  for (auto& h : out.h) {
    if (h.size() == size)
      std::fill(h.begin(), h.end(), 0.0);
    else
      h.assign(size, 0.0);
  }
  out.delay = {0.0, 0.0};

  // A direction that is not a number would index outside the rings; treat it as ahead, level.
  const double e = std::clamp(std::isnan(elevationDeg) ? 0.0 : elevationDeg, el.front(), el.back());
  std::size_t i = 0;
  while (i + 2 < el.size() && e >= el[i + 1]) ++i;
  double a = std::fmod(std::fmod(azimuthDeg, 360.0) + 360.0, 360.0);
  if (!(a >= 0.0 && a < 360.0)) a = 0.0;

  if (i + 1 >= el.size()) {
    addRing(out, rings[i], a, 1.0);
    return;
  }
  const double t = (e - el[i]) / (el[i + 1] - el[i]);
  addRing(out, rings[i], a, 1.0 - t);
  addRing(out, rings[i + 1], a, t);
}

void hrtfSet::place(stereo& out, double azimuthDeg, double elevationDeg, double gain, double delaySamples,
                    double cutoffHz) const {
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
      for (std::size_t i = 0; i < filtered.size(); ++i) filtered[i] = filter.next(i < r.size() ? r[i] : 0.0);
      r = filtered;
    }
    std::vector<double>& y = out.ch[k];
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
