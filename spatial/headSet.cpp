#include "spatial/headSet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/biquad.h"
#include "spatial/loadHRTF.h"
#include "spatial/sofaSet.h"

namespace valix {

namespace {

// Onset of every simplified response, samples.
constexpr double baseDelaySamples = 8;
// Head radius over the speed of sound, 0.0875 m / 343 m/s, in seconds: the spherical-head
// interaural time difference is this times (|θ| + |sin θ|).
constexpr double headRadiusSeconds = 0.00025510204081632655;
// Level difference: ±25 % at a source fully to one side.
constexpr double levelSwing = 0.25;
// Cut-off of the head shadow at the far ear, Hz.
constexpr double shadowHz = 2500;

// The simplified pair of a direction with lateral component s (+1 fully right, −1 fully left).
void modelDirection(dirIR& d, double s, int fsHz, int taps) {
  const double theta = std::asin(std::clamp(s, -1.0, 1.0));
  for (int k = 0; k < 2; ++k) {
    const double c = s * (2 * k - 1);  // positive on this ear's side
    auto& h = d.h[k];
    h.assign(static_cast<std::size_t>(taps), 0.0);
    h[0] = 1 + levelSwing * c;
    d.delay[k] = baseDelaySamples;
    if (c < 0) {
      d.delay[k] += fsHz * (std::fabs(theta) + std::fabs(s)) * headRadiusSeconds;
      const std::vector<double> lp = lowpass(h, fsHz, shadowHz);
      for (std::size_t m = 0; m < h.size(); ++m) h[m] += (lp[m] - h[m]) * std::fabs(c);
    }
  }
}

}  // namespace

hrtfSet headSet(int fsHz, bool noHRTF, const hrtfSet* stored) {
  hrtfSet set = stored ? atRate(*stored, fsHz) : loadHRTF(fsHz);
  if (!noHRTF) return set;
  for (std::size_t r = 0; r < set.rings.size(); ++r) {
    const double n = static_cast<double>(set.rings[r].size());
    const double cosEl = std::cos(set.el[r] * std::numbers::pi / 180);
    for (std::size_t j = 0; j < set.rings[r].size(); ++j)
      modelDirection(set.rings[r][j],
                     std::sin(2 * std::numbers::pi * static_cast<double>(j) / n) * cosEl, fsHz,
                     set.taps);
  }
  return set;
}

hrtfSet headSet(int fsHz, const opts& o) {
  return headSet(fsHz, o.noHRTF, o.hrtf ? &o.hrtf->stored : nullptr);
}

}  // namespace valix
