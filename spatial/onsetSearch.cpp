#include "spatial/onsetSearch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/cpuClones.h"

namespace valix {

namespace {

constexpr double onsetFraction = 0.15;  // of the response's peak magnitude
constexpr long maxPeakLeadSamples = 15;  // onset at most this far before the peak
// Samples between which the search looks: those at this share of the magnitude it is after.
constexpr double nearShare = 0.5;
// Past this many stretches between samples to look at, the whole interpolation (its transforms
// cost about as much as 25 stretches by direct sums) is cheaper.
constexpr std::size_t mostStretches = 24;
constexpr auto up = static_cast<std::size_t>(onsetUpFactor);
// Samples on either side of a stretch between samples that nearBound weighs.
constexpr std::size_t boundReach = 16;

// Σ a[i]·b[i], in 32 partial sums (independent chains that the processor overlaps) added
// pairwise at the end.
VALIX_CLONES_AVX2_AVX512
double dot(const double* a, const double* b, std::size_t count) {
  constexpr std::size_t lanes = 32;
  double s[lanes] = {};
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes)
    for (std::size_t j = 0; j < lanes; ++j) s[j] += a[i + j] * b[i + j];
  for (std::size_t j = 0; i < count; ++i, ++j) s[j] += a[i] * b[i];
  for (std::size_t width = lanes / 2; width > 0; width /= 2)
    for (std::size_t j = 0; j < width; ++j) s[j] += s[j + width];
  return s[0];
}

// Sample g of a response given by its first samples.
double sample(std::span<const double> y, std::size_t g) { return g < y.size() ? y[g] : 0.0; }

long onsetFrom(std::size_t peak, std::size_t first) {
  return std::max(static_cast<long>(first),
                  static_cast<long>(peak) - maxPeakLeadSamples * onsetUpFactor);
}

}  // namespace

void pairSpectra(std::span<const std::complex<double>> a, std::span<const std::complex<double>> b,
                 std::span<std::complex<double>> full) {
  const std::size_t n = full.size();
  full[0] = {a[0].real(), b[0].real()};
  full[n / 2] = {a[n / 2].real(), b[n / 2].real()};
  for (std::size_t k = 1; k < n / 2; ++k) {
    full[k] = {a[k].real() - b[k].imag(), a[k].imag() + b[k].real()};
    full[n - k] = {a[k].real() + b[k].imag(), b[k].real() - a[k].imag()};
  }
}

onsetSearch::onsetSearch(std::size_t n)
    : n_(n),
      plan_(n, fastestFFTPath(), fftLayouts::natural),
      kernels_((up - 1) * n),
      nearWeights_(2 * boundReach, 0.0),
      turns_(n / 2 * up) {
  // The point s/onsetUpFactor samples after a sample (s not a multiple of onsetUpFactor) is
  // Σ over the n bins of the sample's spectrum turned by e^(2πiks/(n·onsetUpFactor)), the Nyquist
  // bin by the cosine: (1/n)·sin(πs/onsetUpFactor)·cot(πs/(n·onsetUpFactor)).
  const double points = static_cast<double>(n * up);
  for (std::size_t p = 1; p < up; ++p)
    for (std::size_t j = 0; j < n; ++j) {
      // The point follows the weighed sample by s = p − j·onsetUpFactor points, modulo the
      // period: d·onsetUpFactor + p with d in [−n/2, n/2), where the cotangent is most accurate.
      const long d = j <= n / 2 ? -static_cast<long>(j) : static_cast<long>(n - j);
      const double s = static_cast<double>(d * onsetUpFactor + static_cast<long>(p));
      const double angle = std::numbers::pi * s / points;
      const double sign = d % 2 == 0 ? 1.0 : -1.0;
      kernels_[(p - 1) * n + j] = sign * std::sin(std::numbers::pi * static_cast<double>(p) / up) *
                                  std::cos(angle) / std::sin(angle) / static_cast<double>(n);
    }
  for (std::size_t j = 0; j < nearWeights_.size(); ++j)
    for (std::size_t p = 1; p < up; ++p)
      nearWeights_[j] = std::max(nearWeights_[j],
                                 std::fabs(kernels_[(p - 1) * n + (n + j - boundReach + 1) % n]));
  for (std::size_t p = 0; p < up; ++p)
    for (std::size_t k = 0; k < n / 2; ++k)
      turns_[p * (n / 2) + k] =
          std::polar(1.0, 2 * std::numbers::pi * static_cast<double>(k * p) / points);
}

void onsetSearch::advance(std::span<const std::complex<double>> y, long phase,
                          std::span<std::complex<double>> out) const {
  const auto p = static_cast<std::size_t>(phase);
  const std::complex<double>* turns = turns_.data() + p * (n_ / 2);
  for (std::size_t k = 0; k < n_ / 2; ++k) {
    const std::complex<double> a = y[k], w = turns[k];
    out[k] = {a.real() * w.real() - a.imag() * w.imag(), a.real() * w.imag() + a.imag() * w.real()};
  }
  out[n_ / 2] = y[n_ / 2].real() * std::cos(std::numbers::pi * static_cast<double>(p) / up);
}

double onsetSearch::between(std::span<const double> y, std::size_t g, std::size_t p) const {
  // The samples from g on, then those before it, each with its weight as a point after sample g.
  const double* kernel = kernels_.data() + (p - 1) * n_;
  const std::size_t size = y.size();
  const double after = g < size ? dot(y.data() + g, kernel, size - g) : 0.0;
  return after + dot(y.data(), kernel + (n_ - g), std::min(g, size));
}

double onsetSearch::nearBound(std::span<const double> y, std::size_t g) const {
  double bound = 0;
  for (std::size_t j = 0; j < nearWeights_.size(); ++j)
    bound += std::fabs(sample(y, (g + n_ + j - boundReach + 1) % n_)) * nearWeights_[j];
  return bound;
}

void onsetSearch::interpolateWhole(std::span<const double> y, scratch& s) const {
  // Sized on first use: most responses never need them.
  if (s.points.empty()) {
    s.spectrum.resize(n_);
    s.halves.resize(n_ + 2);
    s.full.resize(n_);
    s.points.resize(n_ * up);
  }
  auto& spectrum = s.spectrum;
  std::fill(std::copy(y.begin(), y.end(), spectrum.begin()), spectrum.end(), 0.0);
  plan_.forward(spectrum);
  const std::span<const std::complex<double>> half(spectrum.data(), n_ / 2 + 1);
  const std::span<std::complex<double>> a(s.halves.data(), n_ / 2 + 1),
      b(s.halves.data() + n_ / 2 + 1, n_ / 2 + 1);
  auto& full = s.full;
  // Two phases per transform: the real parts, then the imaginary ones.
  for (std::size_t p = 0; p < up; p += 2) {
    advance(half, static_cast<long>(p), a);
    advance(half, static_cast<long>(p + 1), b);
    pairSpectra(a, b, full);
    plan_.inverse(full);
    for (std::size_t g = 0; g < n_; ++g) {
      s.points[g * up + p] = full[g].real();
      s.points[g * up + p + 1] = full[g].imag();
    }
  }
}

long onsetSearch::onset(std::span<const double> y, scratch& s) const {
  const std::size_t n = n_;
  double largest = 0;
  for (double v : y) largest = std::max(largest, std::fabs(v));
  // A silent response is silent at every point: all its points are the first largest.
  if (!(largest > 0)) return 0;
  auto magnitude = [&](std::size_t g) { return std::fabs(sample(y, g)); };
  auto reaches = [&](std::size_t g, double level) {
    return magnitude(g) >= level || (g + 1 < n && magnitude(g + 1) >= level);
  };
  auto wholeOnset = [&] {
    interpolateWhole(y, s);
    const auto& v = s.points;
    std::size_t peak = 0;
    for (std::size_t i = 1; i < v.size(); ++i)
      if (std::fabs(v[i]) > std::fabs(v[peak])) peak = i;
    const double threshold = onsetFraction * std::fabs(v[peak]);
    std::size_t first = 0;
    while (std::fabs(v[first]) < threshold) ++first;
    return onsetFrom(peak, first);
  };

  // The peak: the first largest magnitude among the samples and the points next to the samples
  // that come near the largest one.
  const double near = nearShare * largest;
  std::size_t stretches = 0;
  // Beyond the samples given, no stretch reaches it.
  for (std::size_t g = 0; g < y.size(); ++g) stretches += reaches(g, near) ? 1 : 0;
  if (stretches > mostStretches) return wholeOnset();
  std::size_t peak = 0;
  double peakMagnitude = -1;
  for (std::size_t g = 0; g < y.size(); ++g) {
    if (magnitude(g) > peakMagnitude) {
      peakMagnitude = magnitude(g);
      peak = g * up;
    }
    if (!reaches(g, near)) continue;
    for (std::size_t p = 1; p < up; ++p)
      if (const double m = std::fabs(between(y, g, p)); m > peakMagnitude) {
        peakMagnitude = m;
        peak = g * up + p;
      }
  }

  // The first point at the threshold, looked for between the samples whose neighbours could
  // lift a point there to half of it, up to the peak.
  const double threshold = onsetFraction * peakMagnitude;
  stretches = 0;
  for (std::size_t g = 0; g <= peak / up; ++g) {
    if (magnitude(g) >= threshold) return onsetFrom(peak, g * up);
    if (nearBound(y, g) < nearShare * threshold) continue;
    if (++stretches > mostStretches) return wholeOnset();
    for (std::size_t p = 1; p < up && g * up + p < peak; ++p)
      if (std::fabs(between(y, g, p)) >= threshold) return onsetFrom(peak, g * up + p);
  }
  return onsetFrom(peak, peak);
}

}  // namespace valix
