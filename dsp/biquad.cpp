/*
 * Builds Butterworth low-pass coefficients by the bilinear transform and runs a whole array
 * through one fresh section.
 */
#include "dsp/biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace valix {

biquad newLowpass(int fsHz, double fcHz) {
  // Capping the cut-off below Nyquist keeps tan finite: at 48000 Hz, a 30000 Hz request becomes
  // 21600 Hz.
  const double cutHz = std::min(fcHz, 0.45 * fsHz);
  const double k = std::tan(std::numbers::pi * cutHz / fsHz);
  const double c = 1 / (1 + std::numbers::sqrt2 * k + k * k);
  biquad f;
  f.b0 = k * k * c;
  f.a1 = 2 * (k * k - 1) * c;
  f.a2 = (1 - std::numbers::sqrt2 * k + k * k) * c;
  return f;
}

std::vector<double> lowpass(std::span<const double> x, int fsHz, double fcHz) {
  biquad f = newLowpass(fsHz, fcHz);
  std::vector<double> y(x.size());
  std::ranges::transform(x, y.begin(), [&f](double v) { return f.next(v); });
  return y;
}

}  // namespace valix
