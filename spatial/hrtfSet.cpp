#include "spatial/hrtfSet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "dsp/biquad.h"
#include "dsp/cpuClones.h"

namespace valix {

namespace {

// Samples of silence appended before a placement low-pass, so that the filter's ringing is kept.
constexpr std::size_t ringingRoom = 64;

// The measured directions that a lookup blends (at most two per ring, two rings) and their weights.
struct blendParts {
  std::array<const dirIR*, 4> dir{};
  std::array<double, 4> weight{};
  int count = 0;

  void add(const dirIR& d, double w) {
    if (w == 0.0) return;  // a direction of weight exactly 0 is skipped
    dir[count] = &d;
    weight[count] = w;
    ++count;
  }
};

// Adds the ring's directions around azimuth a ∈ [0, 360) with ring weight w.
void addRing(blendParts& parts, const std::vector<dirIR>& ring, double a, double w) {
  const std::size_t n = ring.size();
  const double g = static_cast<double>(n) * a / 360.0;
  const double j = std::floor(g);
  const double f = g - j;
  // a just below 360 may round g up to n: that is azimuth 0 again, hence the modulo.
  const std::size_t j0 = static_cast<std::size_t>(j) % n;
  const std::size_t j1 = (j0 + 1) % n;
  if (j0 == j1) {
    // A ring of one direction (the zenith): every azimuth is that direction, with full weight.
    parts.add(ring[j0], w);
    return;
  }
  parts.add(ring[j0], (1.0 - f) * w);
  parts.add(ring[j1], f * w);
}

// dst = Σ weight·src over the N parts, summed from 0 in the parts' order: one pass over the
// output instead of one per part, adding in the same order as one pass per part would. The 8D
// mode blends at every block edge, hence the copies for wider vector units (which fuse each
// multiply-add: a rounding step apart from the generic copy).
template <int N>
VALIX_CLONES_AVX2_AVX512 void blendEar(double* dst, const blendParts& parts, int ear,
                                       std::size_t n) {
  std::array<const double*, N> src;
  for (int c = 0; c < N; ++c) src[c] = parts.dir[c]->h[ear].data();
  for (std::size_t l = 0; l < n; ++l) {
    double acc = 0.0;
    for (int c = 0; c < N; ++c) acc += parts.weight[c] * src[c][l];
    dst[l] = acc;
  }
}

// blendEar for each possible number of parts (none gives zeros).
constexpr void (*blendEars[])(double*, const blendParts&, int, std::size_t) = {
    blendEar<0>, blendEar<1>, blendEar<2>, blendEar<3>, blendEar<4>};

void blend(dirIR& out, const blendParts& parts, std::size_t n) {
  for (int k = 0; k < 2; ++k) {
    double delay = 0.0;
    for (int c = 0; c < parts.count; ++c) delay += parts.weight[c] * parts.dir[c]->delay[k];
    out.delay[k] = delay;
    blendEars[parts.count](out.h[k].data(), parts, k, n);
  }
}

}  // namespace

void hrtfSet::at(dirIR& out, double azimuthDeg, double elevationDeg) const {
  const auto size = static_cast<std::size_t>(taps);
  for (auto& h : out.h)
    if (h.size() != size) h.assign(size, 0.0);

  // A direction that is not a number would index outside the rings; treat it as ahead, level.
  const double e = std::clamp(std::isnan(elevationDeg) ? 0.0 : elevationDeg, el.front(), el.back());
  std::size_t i = 0;
  while (i + 2 < el.size() && e >= el[i + 1]) ++i;
  double a = std::fmod(std::fmod(azimuthDeg, 360.0) + 360.0, 360.0);
  if (!(a >= 0.0 && a < 360.0)) a = 0.0;

  blendParts parts;
  if (i + 1 >= el.size()) {
    addRing(parts, rings[i], a, 1.0);
  } else {
    const double t = (e - el[i]) / (el[i + 1] - el[i]);
    addRing(parts, rings[i], a, 1.0 - t);
    addRing(parts, rings[i + 1], a, t);
  }
  blend(out, parts, size);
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
