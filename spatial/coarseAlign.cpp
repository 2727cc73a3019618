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
constexpr long leadInSamples = 5;         // taps kept before the onset
constexpr std::size_t halfBins = shortSize / 2 + 1;

// a·b by the textbook formula: std::complex's operator also handles infinities and not-a-numbers
// through a library call per product, which finite spectra never need.
std::complex<double> times(std::complex<double> a, std::complex<double> b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

coarseAligner::coarseAligner()
    : shortPlan_(shortSize, fastestFFTPath(), fftLayouts::natural),
      designPlan_(designSize, fastestFFTPath(), fftLayouts::natural),
      search_(shortSize),
      equaliser_(halfBins) {}

coarseAligner::scratch coarseAligner::newScratch() const {
  return {std::vector<std::complex<double>>(shortSize),
          std::vector<std::complex<double>>(2 * halfBins),
          std::vector<std::complex<double>>(2 * halfBins),
          std::vector<double>(2 * shortSize),
          {}};
}

void coarseAligner::transformShort(std::span<const double> x, scratch& s) const {
  auto& f = s.full;
  std::fill(f.begin() + measuredTaps, f.end(), 0.0);
  const bool two = x.size() > measuredTaps;
  for (std::size_t t = 0; t < measuredTaps; ++t) f[t] = {x[t], two ? x[measuredTaps + t] : 0.0};
  shortPlan_.forward(f);
  // Real a and b from the transform F of a + i·b: A[k] = (F[k] + F*[n−k]) / 2 and
  // B[k] = (F[k] − F*[n−k]) / 2i.
  for (std::size_t k = 0; k < halfBins; ++k) {
    const std::complex<double> p = f[k], q = std::conj(f[(shortSize - k) % shortSize]);
    s.spectra[k] = 0.5 * (p + q);
    const std::complex<double> d = p - q;
    s.spectra[halfBins + k] = {0.5 * d.imag(), -0.5 * d.real()};
  }
}

void coarseAligner::addPower(std::span<const double> x, std::span<const double> weight,
                             std::vector<double>& powerSum, scratch& s) const {
  transformShort(x, s);
  for (std::size_t i = 0; i < x.size() / measuredTaps; ++i)
    for (std::size_t k = 0; k < powerSum.size(); ++k)
      powerSum[k] += weight[i] * std::norm(s.spectra[i * halfBins + k]);
}

void coarseAligner::setEqualiser(std::span<const double> powerSum, double totalWeight) {
  // The mean power spectrum back to the responses' mean autocorrelation: a response of
  // measuredTaps samples has lags up to measuredTaps − 1, which the short grid holds unwrapped.
  std::vector<std::complex<double>> c(shortSize);
  for (std::size_t k = 0; k < powerSum.size(); ++k) {
    c[k] = powerSum[k] / totalWeight;
    if (k > 0) c[shortSize - k] = c[k];
  }
  shortPlan_.inverse(c);
  std::vector<double> lags(measuredTaps);
  for (std::size_t l = 0; l < measuredTaps; ++l) lags[l] = c[l].real();
  std::vector<double> accumulatedDb(designSize / 2 + 1, 0.0);
  const std::vector<double> gain = gainsTowardsTarget(
      relativeDb(powerOfLags(lags, designPlan_), designSize), designSize, accumulatedDb, 1.0);
  const std::vector<double> eq = minimumPhase(gain, designPlan_, equaliserTaps);
  std::fill(c.begin(), c.end(), 0.0);
  std::copy(eq.begin(), eq.end(), c.begin());
  shortPlan_.forward(c);
  std::copy_n(c.begin(), equaliser_.size(), equaliser_.begin());
}

void coarseAligner::align(std::span<const double> x, std::span<long> onset, std::span<double> taps,
                          scratch& s) const {
  // Through the equaliser, both at once: the short grid holds the whole linear convolution.
  transformShort(x, s);
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t k = 0; k < halfBins; ++k)
      s.spectra[i * halfBins + k] = times(s.spectra[i * halfBins + k], equaliser_[k]);
  const auto spectrum = [&](std::vector<std::complex<double>>& v, std::size_t i) {
    return std::span<std::complex<double>>(v.data() + i * halfBins, halfBins);
  };
  // Both responses' samples from their half spectra, through one inverse transform.
  std::span<double> y[2] = {{s.samples.data(), shortSize},
                            {s.samples.data() + shortSize, shortSize}};
  auto samplesOf = [&](std::vector<std::complex<double>>& spectra) {
    pairSpectra(spectrum(spectra, 0), spectrum(spectra, 1), s.full);
    shortPlan_.inverse(s.full);
    for (std::size_t t = 0; t < shortSize; ++t) {
      y[0][t] = s.full[t].real();
      y[1][t] = s.full[t].imag();
    }
  };
  samplesOf(s.spectra);

  // The taps: samples of the upsampled response one sample apart from the onset on, that is the
  // response advanced to the onset's phase. Those already at a sample's phase are the samples.
  const std::size_t count = x.size() / measuredTaps;
  long phase[2] = {0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    onset[i] = search_.onset(y[i].first(measuredTaps + equaliserTaps - 1), s.search);
    phase[i] = onset[i] % onsetUpFactor;
  }
  if (phase[0] != 0 || phase[1] != 0) {
    for (std::size_t i = 0; i < 2; ++i)
      search_.advance(spectrum(s.spectra, i), phase[i], spectrum(s.advanced, i));
    samplesOf(s.advanced);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const long first = onset[i] / onsetUpFactor - leadInSamples;
    for (long m = 0; m < static_cast<long>(storedTaps); ++m)
      taps[i * storedTaps + static_cast<std::size_t>(m)] =
          first + m >= 0 && first + m < static_cast<long>(shortSize)
              ? y[i][static_cast<std::size_t>(first + m)]
              : 0.0;
  }
}

}  // namespace valix
