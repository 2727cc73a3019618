#include "audio/peak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace valix {

double peakOf(std::span<const float> x) {
  // Eight running maxima, so that the search streams instead of waiting on one chain of
  // comparisons. Beside them, sums of v − v stay 0 unless a sample is infinite or NaN.
  constexpr std::size_t lanes = 8;
  std::array<float, lanes> p{}, overflowed{};
  const float* v = x.data();
  const std::size_t n = x.size();
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes)
    for (std::size_t k = 0; k < lanes; ++k) {
      p[k] = std::max(p[k], std::abs(v[i + k]));
      overflowed[k] += v[i + k] - v[i + k];
    }
  for (; i < n; ++i) {
    p[0] = std::max(p[0], std::abs(v[i]));
    overflowed[0] += v[i] - v[i];
  }
  if (!std::ranges::all_of(overflowed, [](float o) { return o == 0; }))
    return std::numeric_limits<double>::quiet_NaN();
  return *std::ranges::max_element(p);
}

double peakOf(const stereo& x, std::size_t begin, std::size_t n) {
  const double left = peakOf(std::span(x.ch[0]).subspan(begin, n));
  const double right = peakOf(std::span(x.ch[1]).subspan(begin, n));
  return std::isnan(right) ? right : std::max(left, right);  // NaN when either is
}

double largestPeak(std::span<const double> peaks) {
  double largest = 0;
  for (const double p : peaks) largest = std::isnan(p) ? p : std::max(largest, p);
  return largest;
}

}  // namespace valix
