#include "spatial/coarseAlign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

// a·b by the textbook formula: std::complex's operator also handles infinities and not-a-numbers
// through a library call per product, which finite spectra never need.
std::complex<double> times(std::complex<double> a, std::complex<double> b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

coarseAligner::coarseAligner()
    : shortPlan_(shortSize),
      designPlan_(designSize),
      halfPlan_(shortSize * upFactor / 2),
      halfTurns_(shortSize * upFactor / 2),
      equaliser_(shortSize / 2 + 1) {
  const double u = static_cast<double>(shortSize * upFactor);
  for (std::size_t k = 0; k < halfTurns_.size(); ++k)
    halfTurns_[k] = std::polar(1.0, 2 * std::numbers::pi * static_cast<double>(k) / u);
}

coarseAligner::scratch coarseAligner::newScratch() const {
  return {std::vector<std::complex<double>>(shortSize),
          std::vector<std::complex<double>>(shortSize / 2 + 1),
          std::vector<std::complex<double>>(shortSize * upFactor / 2),
          std::vector<double>(shortSize * upFactor)};
}

void coarseAligner::transformShort(std::span<const double> x, scratch& s) const {
  std::fill(s.full.begin(), s.full.end(), 0.0);
  std::copy(x.begin(), x.end(), s.full.begin());
  shortPlan_.forward(s.full);
  std::copy_n(s.full.begin(), s.spectrum.size(), s.spectrum.begin());
}

void coarseAligner::addPower(std::span<const double> x, double weight,
                             std::vector<double>& powerSum, scratch& s) const {
  transformShort(x, s);
  for (std::size_t k = 0; k < powerSum.size(); ++k)
    powerSum[k] += weight * std::norm(s.spectrum[k]);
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

alignedResponse coarseAligner::align(std::span<const double> x, scratch& s) const {
  // Through the equaliser: the short grid holds the whole linear convolution. Bins 0 … n/2 of
  // a real signal's transform; the others are their conjugates.
  transformShort(x, s);
  const auto& y = s.spectrum;
  for (std::size_t k = 0; k < y.size(); ++k) s.spectrum[k] = times(s.spectrum[k], equaliser_[k]);

  // Band-limited interpolation by upFactor: the spectrum with zeros between its halves, the
  // Nyquist bin shared between both ends. The upsampled response is real, so its transform is
  // one of half the size, z[k] = ½(B[k] + B[k + u/2]) + ½i·(B[k] − B[k + u/2])·e^(2πik/u): even
  // samples come out in the real parts, odd ones in the imaginary parts. Only the low bins
  // (B[k]) and the top ones (B[k + u/2], the conjugates of the low ones) are not zero.
  const std::size_t n = shortSize, u = shortSize * upFactor, half = u / 2;
  auto& z = s.upsampled;
  const std::complex<double> i2(0, 0.5);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    const std::complex<double> b = k == n / 2 ? y[k] * 0.5 : y[k];
    z[k] = 0.5 * b + times(times(i2, b), halfTurns_[k]);
  }
  std::fill(z.begin() + static_cast<std::ptrdiff_t>(n / 2 + 1),
            z.begin() + static_cast<std::ptrdiff_t>(half - n / 2), 0.0);
  for (std::size_t k = half - n / 2; k < half; ++k) {
    const std::size_t mirror = u - (k + half);  // B[k + u/2] = conj(B[u − k − u/2])
    const std::complex<double> b = mirror == n / 2 ? y[mirror] * 0.5 : std::conj(y[mirror]);
    z[k] = 0.5 * b - times(times(i2, b), halfTurns_[k]);
  }
  halfPlan_.inverse(z);
  std::vector<double>& up = s.samples;
  std::size_t peak = 0;
  double peakMagnitude = -1;
  for (std::size_t m = 0; m < half; ++m) {
    up[2 * m] = z[m].real() * upFactor;
    up[2 * m + 1] = z[m].imag() * upFactor;
  }
  // The first largest magnitude.
  for (std::size_t i = 0; i < u; ++i)
    if (std::fabs(up[i]) > peakMagnitude) {
      peakMagnitude = std::fabs(up[i]);
      peak = i;
    }
  const double threshold = onsetFraction * peakMagnitude;
  long first = 0;
  while (std::fabs(up[static_cast<std::size_t>(first)]) < threshold) ++first;
  const long onset = std::max(first, static_cast<long>(peak) - maxPeakLeadSamples * upFactor);

  alignedResponse r{static_cast<double>(onset), std::vector<double>(storedTaps, 0.0)};
  for (long m = 0; m < static_cast<long>(storedTaps); ++m) {
    const long p = onset + (m - leadInSamples) * upFactor;
    if (p >= 0 && p < static_cast<long>(u))
      r.h[static_cast<std::size_t>(m)] = up[static_cast<std::size_t>(p)];
  }
  return r;
}

}  // namespace valix
