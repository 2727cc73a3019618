/*
 * Holds the steps of a diffuse-field equaliser design, meant to be used in order on each pass:
 * powerOfLags turns a mean autocorrelation into a power spectrum, relativeDb sets it against its
 * own flat band, gainsTowardsTarget moves the caller's accumulatedDb towards diffuseTargetDb, and
 * minimumPhase turns those gains into causal taps. Only accumulatedDb carries state from one pass
 * to the next.
 */
#include "spatial/diffuseField.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>

#include "spatial/storedGrid.h"

namespace valix {

namespace {

struct targetPoint {
  double hz, db;
};
constexpr targetPoint targetCurve[] = {{10, -40},     {50, -20},    {100, -10},   {200, -4.5},
                                       {300, -1.0},   {450, 0},     {13500, 0},   {14000, -0.6},
                                       {16000, -5.4}, {18000, -11}, {20000, -22}, {22050, -30}};

constexpr double flatLowHz = 300, flatHighHz = 14000;
constexpr double minGainDb = -30, maxGainDb = 20;  // equaliser limits
// Keeps the logarithm of a silent bin finite.
constexpr double powerFloor = 1e-20;

}  // namespace

double diffuseTargetDb(double hz) {
  if (hz <= targetCurve[0].hz) return targetCurve[0].db;
  for (std::size_t i = 1; i < std::size(targetCurve); ++i) {
    const targetPoint& a = targetCurve[i - 1];
    const targetPoint& b = targetCurve[i];
    // Interpolates linearly in log-frequency; for example, 150 Hz lies between 100 Hz (−10 dB) and
    // 200 Hz (−4.5 dB) at log(1.5)/log(2) ≈ 0.585, which gives about −6.78 dB.
    if (hz <= b.hz) return a.db + (b.db - a.db) * std::log(hz / a.hz) / std::log(b.hz / a.hz);
  }
  // Frequencies above the last point, 22050 Hz, keep its −30 dB.
  return std::end(targetCurve)[-1].db;
}

double binHz(std::size_t k, std::size_t n) {
  return static_cast<double>(k) * storedRateHz / static_cast<double>(n);
}

std::vector<double> powerOfLags(std::span<const double> lags, const fftPlan& plan) {
  const std::size_t n = plan.size();
  std::vector<std::complex<double>> c(n);
  for (std::size_t l = 0; l < lags.size(); ++l) {
    c[l] = lags[l];
    // Lag l is written at l and n − l, lag 0 only once, so the sequence is even and its transform
    // is the real power spectrum.
    if (l > 0) c[n - l] = lags[l];
  }
  plan.forward(c);
  // Rounding may leave a bin where the power is nearly 0 slightly below it.
  std::vector<double> p(n / 2 + 1);
  for (std::size_t k = 0; k < p.size(); ++k) p[k] = std::max(c[k].real(), 0.0);
  return p;
}

std::vector<double> relativeDb(std::span<const double> power, std::size_t n) {
  std::vector<double> db(power.size());
  double sum = 0;
  int count = 0;
  for (std::size_t k = 0; k < db.size(); ++k) {
    db[k] = 10 * std::log10(power[k] + powerFloor);
    const double hz = binHz(k, n);
    if (hz >= flatLowHz && hz <= flatHighHz) {
      sum += db[k];
      ++count;
    }
  }
  // Subtracting the flat-band mean puts that band at 0 dB on average, the reference the target
  // curve is given in.
  for (double& v : db) v -= sum / count;
  return db;
}

std::vector<double> gainsTowardsTarget(std::span<const double> db, std::size_t n,
                                       std::vector<double>& accumulatedDb, double step) {
  std::vector<double> gain(db.size());
  for (std::size_t k = 0; k < db.size(); ++k) {
    // With step 0.7, a bin 10 dB below the target adds 7 dB to its accumulated gain on this pass.
    accumulatedDb[k] = std::clamp(accumulatedDb[k] + step * (diffuseTargetDb(binHz(k, n)) - db[k]),
                                  minGainDb, maxGainDb);
    gain[k] = std::pow(10.0, accumulatedDb[k] / 20);
  }
  return gain;
}

std::vector<double> minimumPhase(std::span<const double> gain, const fftPlan& plan,
                                 std::size_t length) {
  const std::size_t n = plan.size();
  std::vector<std::complex<double>> c(n);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    // Gains that come from gainsTowardsTarget are at least −30 dB, so this log stays finite.
    c[k] = std::log(gain[k]);
    if (k > 0 && k < n / 2) c[n - k] = c[k];
  }
  plan.inverse(c);
  // Folds the real cepstrum: the causal part is doubled, bins 0 and n/2 are kept, and negative
  // times are cleared, which makes the exponential of its transform minimum-phase.
  for (std::size_t i = 1; i < n / 2; ++i) c[i] *= 2.0;
  std::fill(c.begin() + static_cast<std::ptrdiff_t>(n / 2 + 1), c.end(), 0.0);
  plan.forward(c);
  for (auto& v : c) v = std::exp(v);
  plan.inverse(c);
  std::vector<double> h(length);
  for (std::size_t i = 0; i < length; ++i) h[i] = c[i].real();
  return h;
}

}  // namespace valix
