#include "spatial/coarseAlign.h"

#include <algorithm>
#include <cmath>

#include "spatial/diffuseField.h"
#include "spatial/storedGrid.h"

namespace valix {

namespace {

constexpr std::size_t equaliserTaps = 1024;
constexpr std::size_t shortSize = 2048;   // holds measuredTaps + equaliserTaps − 1 samples
constexpr std::size_t designSize = 8192;  // 5.4 Hz bins for the equaliser's design
constexpr long upFactor = 8;              // onset grid: 1/8 sample
constexpr double onsetFraction = 0.15;    // of the response's peak magnitude
constexpr long maxPeakLeadSamples = 15;   // onset at most this far before the peak
constexpr long leadInSamples = 5;         // taps kept before the onset

std::size_t peakIndex(std::span<const double> u) {
  return static_cast<std::size_t>(
      std::max_element(u.begin(), u.end(),
                       [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
      u.begin());
}

}  // namespace

coarseAligner::coarseAligner()
    : shortPlan_(shortSize),
      designPlan_(designSize),
      upsampledPlan_(shortSize * upFactor),
      equaliser_(shortSize) {}

coarseAligner::scratch coarseAligner::newScratch() const {
  return {std::vector<std::complex<double>>(shortSize),
          std::vector<std::complex<double>>(shortSize * upFactor),
          std::vector<double>(shortSize * upFactor)};
}

void coarseAligner::addPower(std::span<const double> x, double weight,
                             std::vector<double>& powerSum, scratch& s) const {
  std::fill(s.spectrum.begin(), s.spectrum.end(), 0.0);
  std::copy(x.begin(), x.end(), s.spectrum.begin());
  shortPlan_.forward(s.spectrum);
  for (std::size_t k = 0; k < shortSize; ++k) powerSum[k] += weight * std::norm(s.spectrum[k]);
}

void coarseAligner::setEqualiser(std::span<const double> powerSum, double totalWeight) {
  // The mean power spectrum back to the responses' mean autocorrelation: a response of
  // measuredTaps samples has lags up to measuredTaps − 1, which the short grid holds unwrapped.
  std::vector<std::complex<double>> c(shortSize);
  for (std::size_t k = 0; k < shortSize; ++k) c[k] = powerSum[k] / totalWeight;
  shortPlan_.inverse(c);
  std::vector<double> lags(measuredTaps);
  for (std::size_t l = 0; l < measuredTaps; ++l) lags[l] = c[l].real();
  std::vector<double> accumulatedDb(designSize / 2 + 1, 0.0);
  const std::vector<double> gain = gainsTowardsTarget(
      relativeDb(powerOfLags(lags, designPlan_), designSize), designSize, accumulatedDb, 1.0);
  const std::vector<double> eq = minimumPhase(gain, designPlan_, equaliserTaps);
  std::fill(equaliser_.begin(), equaliser_.end(), 0.0);
  std::copy(eq.begin(), eq.end(), equaliser_.begin());
  shortPlan_.forward(equaliser_);
}

alignedResponse coarseAligner::align(std::span<const double> x, scratch& s) const {
  // Through the equaliser: the short grid holds the whole linear convolution.
  std::fill(s.spectrum.begin(), s.spectrum.end(), 0.0);
  std::copy(x.begin(), x.end(), s.spectrum.begin());
  shortPlan_.forward(s.spectrum);
  for (std::size_t k = 0; k < shortSize; ++k) s.spectrum[k] *= equaliser_[k];

  // Band-limited interpolation by upFactor: the spectrum with zeros between its halves, the
  // Nyquist bin shared between both ends.
  const std::size_t n = shortSize, u = shortSize * upFactor;
  auto& b = s.upsampled;
  std::fill(b.begin(), b.end(), 0.0);
  for (std::size_t k = 1; k < n / 2; ++k) {
    b[k] = s.spectrum[k];
    b[u - k] = s.spectrum[n - k];
  }
  b[0] = s.spectrum[0];
  b[n / 2] = b[u - n / 2] = s.spectrum[n / 2] * 0.5;
  upsampledPlan_.inverse(b);
  std::vector<double>& up = s.samples;
  for (std::size_t i = 0; i < u; ++i) up[i] = b[i].real() * upFactor;

  const long peak = static_cast<long>(peakIndex(up));
  const double threshold = onsetFraction * std::fabs(up[static_cast<std::size_t>(peak)]);
  long first = 0;
  while (std::fabs(up[static_cast<std::size_t>(first)]) < threshold) ++first;
  const long onset = std::max(first, peak - maxPeakLeadSamples * upFactor);

  alignedResponse r{static_cast<double>(onset), std::vector<double>(storedTaps, 0.0)};
  for (long m = 0; m < static_cast<long>(storedTaps); ++m) {
    const long p = onset + (m - leadInSamples) * upFactor;
    if (p >= 0 && p < static_cast<long>(u))
      r.h[static_cast<std::size_t>(m)] = up[static_cast<std::size_t>(p)];
  }
  return r;
}

}  // namespace valix
