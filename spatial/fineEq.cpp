#include "spatial/fineEq.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "dsp/cpuClones.h"
#include "spatial/diffuseField.h"
#include "spatial/storedGrid.h"

namespace valix {

namespace {

constexpr std::size_t designSize = 4096;
constexpr std::size_t fadeTaps = 48;
constexpr int passes = 30;
constexpr double step = 0.7;  // share of the remaining difference corrected per pass
constexpr std::size_t n = storedTaps;

// A symmetric n × n matrix, row-major.
using matrix = std::vector<double>;

// The mean of h·hᵀ over the responses: their mean autocorrelation is the sums along its
// diagonals, whatever linear operation is applied to every response first (M S Mᵀ).
// The upper half, on and above the diagonal, of Σ h·hᵀ into s.
VALIX_CLONES_AVX2_AVX512
void addOuterProducts(std::span<const double> responses, double* s) {
  for (std::size_t r = 0; r < responses.size(); r += n) {
    const double* h = responses.data() + r;
    for (std::size_t i = 0; i < n; ++i) {
      const double hi = h[i];
      for (std::size_t j = i; j < n; ++j) s[i * n + j] += hi * h[j];
    }
  }
}

matrix meanOuterProduct(std::span<const double> responses) {
  matrix s(n * n, 0.0);
  addOuterProducts(responses, s.data());
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < i; ++j) s[i * n + j] = s[j * n + i];
  for (double& v : s) v /= static_cast<double>(responses.size() / n);
  return s;
}

// a += T s, T the truncated convolution by c (lower triangular, T[i][k] = c[i − k]).
VALIX_CLONES_AVX2_AVX512
void addLeftConvolution(const double* c, const double* s, double* a) {
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k <= i; ++k) {
      const double t = c[i - k];
      for (std::size_t j = 0; j < n; ++j) a[i * n + j] += t * s[k * n + j];
    }
}

// r += a Tᵀ.
VALIX_CLONES_AVX2_AVX512
void addRightConvolution(const double* c, const double* a, double* r) {
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < n; ++k) {
      const double v = a[i * n + k];
      for (std::size_t j = k; j < n; ++j) r[i * n + j] += v * c[j - k];
    }
}

// Σ_i r[i][i + l] for every lag l: the mean autocorrelation of the responses behind r.
std::vector<double> diagonalSums(const matrix& r) {
  std::vector<double> lags(n, 0.0);
  for (std::size_t l = 0; l < n; ++l)
    for (std::size_t i = 0; i + l < n; ++i) lags[l] += r[i * n + i + l];
  return lags;
}

}  // namespace

fineEqualiser::fineEqualiser()
    : plan_(designSize, fastestFFTPath(), fftLayouts::natural), fade_(n, 1.0), bump_(n) {
  for (std::size_t m = n - fadeTaps; m < n; ++m)
    fade_[m] = 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(n - m) - 0.5) /
                                    static_cast<double>(fadeTaps));
  for (std::size_t m = 0; m < n; ++m) {
    const double s = std::sin(std::numbers::pi * (static_cast<double>(m) + 0.5) / n);
    bump_[m] = s * s * fade_[m];
    bumpSum_ += bump_[m];
  }
}

void fineEqualiser::apply(std::span<const double> h, std::span<const double> correction,
                          std::span<double> y) const {
  std::fill(y.begin(), y.end(), 0.0);
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; a + b < n; ++b) y[a + b] += h[a] * correction[b];
  double sum = 0;
  for (std::size_t m = 0; m < n; ++m) {
    y[m] *= fade_[m];
    sum += y[m];
  }
  for (std::size_t m = 0; m < n; ++m) y[m] -= sum / bumpSum_ * bump_[m];
}

std::vector<double> fineEqualiser::design(std::span<const double> trimmed) const {
  // Every pass measures the responses through the previous correction. The correction is
  // linear, M = (mean removal)·(fade)·(truncated convolution), so the mean power of all the
  // corrected responses follows from one matrix, M S Mᵀ, without correcting each of them.
  const matrix s = meanOuterProduct(trimmed);
  std::vector<double> accumulatedDb(designSize / 2 + 1, 0.0);
  std::vector<double> correction;
  matrix a(n * n), r(n * n);
  for (int pass = 0; pass < passes; ++pass) {
    if (pass == 0) {
      r = s;
    } else {
      // r = T S Tᵀ, then the fade on both sides.
      std::fill(a.begin(), a.end(), 0.0);
      addLeftConvolution(correction.data(), s.data(), a.data());
      std::fill(r.begin(), r.end(), 0.0);
      addRightConvolution(correction.data(), a.data(), r.data());
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) r[i * n + j] *= fade_[i] * fade_[j];
      // The mean removal P = I − q·1ᵀ (q the bump over its sum) on both sides: P R Pᵀ.
      std::vector<double> column(n, 0.0), q(n);
      for (std::size_t i = 0; i < n; ++i) q[i] = bump_[i] / bumpSum_;
      double total = 0;
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) column[j] += r[i * n + j];
      for (double v : column) total += v;
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
          r[i * n + j] += -q[i] * column[j] - column[i] * q[j] + total * q[i] * q[j];
    }
    const std::vector<double> gain =
        gainsTowardsTarget(relativeDb(powerOfLags(diagonalSums(r), plan_), designSize), designSize,
                           accumulatedDb, step);
    correction = minimumPhase(gain, plan_, n);
  }
  return correction;
}

}  // namespace valix
