// The onset search against the whole band-limited interpolation of each response.
#include "spatial/onsetSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>

#include "spatial/sofaFile.h"
#include "tests/spatial/sofaFiles.h"

namespace valix {

namespace {

constexpr std::size_t n = 2048;  // the coarse alignment's short grid
constexpr std::size_t up = onsetUpFactor;

// Every point of y's periodic band-limited interpolation, up times denser, by the plain route:
// its spectrum with zeros inserted between both halves, the Nyquist bin split between them.
std::vector<double> interpolated(std::span<const double> y) {
  std::vector<std::complex<double>> spectrum(y.begin(), y.end());
  fftPlan(n).forward(spectrum);
  std::vector<std::complex<double>> padded(n * up);
  for (std::size_t k = 0; k < n / 2; ++k) padded[k] = spectrum[k];
  for (std::size_t k = 1; k < n / 2; ++k) padded[n * up - k] = spectrum[n - k];
  padded[n / 2] = padded[n * up - n / 2] = 0.5 * spectrum[n / 2].real();
  fftPlan(n * up).inverse(padded);
  std::vector<double> points(n * up);
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = padded[i].real() * up;
  return points;
}

// The onset as the whole interpolation defines it: the first point at 15 % of the first largest
// magnitude, at most 15 samples before it.
long wholeOnset(std::span<const double> y) {
  const std::vector<double> v = interpolated(y);
  std::size_t peak = 0;
  for (std::size_t i = 1; i < v.size(); ++i)
    if (std::fabs(v[i]) > std::fabs(v[peak])) peak = i;
  std::size_t first = 0;
  while (std::fabs(v[first]) < 0.15 * std::fabs(v[peak])) ++first;
  return std::max(static_cast<long>(first), static_cast<long>(peak) - 15 * onsetUpFactor);
}

// sin(πt)/(πt): a pulse of the full band, centred at a fraction of a sample when `at` has one.
double sinc(double t) {
  return t == 0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
}

// A decaying band-limited pulse of height a centred at `at`: the shape of a measured peak.
void addPulse(std::vector<double>& y, double at, double a, double decaySamples = 30) {
  for (std::size_t t = 0; t < n; ++t) {
    const double d = static_cast<double>(t) - at;
    y[t] += a * sinc(d) * std::exp(-std::fabs(d) / decaySamples);
  }
}

std::vector<double> response(std::initializer_list<std::array<double, 2>> pulses) {
  std::vector<double> y(n, 0.0);
  for (const auto& [at, a] : pulses) addPulse(y, at, a);
  return y;
}

}  // namespace

TEST(onsetSearch, findsTheOnsetOfTheWholeInterpolation) {
  std::mt19937 random(7);
  std::normal_distribution<double> gauss;
  std::vector<double> noise(n);
  for (double& v : noise) v = gauss(random);
  std::vector<double> ramp(n, 0.0);  // a slow rise crossing the threshold between samples
  for (std::size_t t = 200; t < 260; ++t)
    ramp[t] = std::pow((static_cast<double>(t) - 200) / 60, 3);
  const struct {
    const char* what;
    std::vector<double> y;
  } cases[] = {
      {"a pulse between samples", response({{300.37, 1.0}})},
      {"a pulse on a sample", response({{300, 0.8}})},
      {"a negative pulse", response({{512.81, -2.5}})},
      // 20 % of the main peak 40 samples ahead of it: the onset is held 15 samples before it.
      {"an early bump", response({{100.2, 0.2}, {140.6, 1.0}})},
      // Whose samples stay under the first pulse's sample although its own top does not.
      {"the larger peak halfway between samples", response({{100, 1.0}, {200.5, 1.2}})},
      {"a later peak barely larger", response({{100.25, 1.0}, {400.25, 1.001}})},
      {"reflections after the peak", response({{80.4, 1.0}, {83.1, -0.7}, {87.9, 0.6}})},
      {"a peak at the end of the period", response({{2046.6, 1.0}})},
      {"a slow rise", ramp},
      {"noise", noise},
      {"silence", std::vector<double>(n, 0.0)},
  };
  const onsetSearch search(n);
  onsetSearch::scratch scratch;
  for (const auto& c : cases) EXPECT_EQ(search.onset(c.y, scratch), wholeOnset(c.y)) << c.what;
}

TEST(onsetSearch, findsTheOnsetOfEveryMeasuredResponse) {
  if (!std::filesystem::exists(kemarSOFA)) GTEST_SKIP() << "MIT KEMAR measurements absent";
  const auto m = readSOFAFile(kemarSOFA.string());
  ASSERT_TRUE(m) << m.error().message;
  const onsetSearch search(n);
  onsetSearch::scratch scratch;
  std::size_t differing = 0;
  for (std::size_t r = 0; r < 2 * m->directions(); ++r) {
    std::vector<double> y(n, 0.0);
    for (std::size_t t = 0; t < m->taps && t < n; ++t) y[t] = m->ir[r * m->taps + t];
    // Given by its measured samples only, the rest of the period silent.
    if (search.onset(std::span(y).first(m->taps), scratch) != wholeOnset(y)) ++differing;
  }
  EXPECT_EQ(differing, 0u) << "of " << 2 * m->directions() << " responses";
}

TEST(onsetSearch, advancesAResponseToEveryPhaseOfTheGrid) {
  // Two responses through one transform, each advanced by its own phase: the samples of each are
  // the points of its interpolation at that phase.
  const std::vector<double> a = response({{300.37, 1.0}, {310.9, -0.4}});
  const std::vector<double> b = response({{1000.6, -0.7}});
  const onsetSearch search(n);
  auto half = [](std::span<const double> y) {
    std::vector<std::complex<double>> s(y.begin(), y.end());
    fftPlan(n).forward(s);
    s.resize(n / 2 + 1);
    return s;
  };
  const auto spectrumA = half(a), spectrumB = half(b);
  const std::vector<double> pointsA = interpolated(a), pointsB = interpolated(b);
  for (long p = 0; p < onsetUpFactor; ++p) {
    const long q = (p + 3) % onsetUpFactor;
    std::vector<std::complex<double>> advancedA(n / 2 + 1), advancedB(n / 2 + 1), full(n);
    search.advance(spectrumA, p, advancedA);
    search.advance(spectrumB, q, advancedB);
    pairSpectra(advancedA, advancedB, full);
    fftPlan(n).inverse(full);
    double worst = 0;
    for (std::size_t g = 0; g < n; ++g) {
      worst = std::max(worst,
                       std::fabs(full[g].real() - pointsA[g * up + static_cast<std::size_t>(p)]));
      worst = std::max(worst,
                       std::fabs(full[g].imag() - pointsB[g * up + static_cast<std::size_t>(q)]));
    }
    EXPECT_LT(worst, 1e-12) << "phases " << p << " and " << q;
  }
}

}  // namespace valix
