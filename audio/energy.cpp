/*
 * Sums squared samples; the range form clamps its bounds and hands the remaining subspan to the
 * whole-span form.
 */
#include "audio/energy.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>

namespace valix {

double energy(std::span<const float> x) {
  constexpr std::size_t lanes = 8;
  std::array<double, lanes> sums{};
  const std::size_t n = x.size();
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes)
    for (std::size_t k = 0; k < lanes; ++k) sums[k] += double{x[i + k]} * x[i + k];
  for (; i < n; ++i) sums[0] += double{x[i]} * x[i];
  return std::accumulate(sums.begin(), sums.end(), 0.0);
}

double energy(std::span<const float> x, std::size_t begin, std::size_t end) {
  end = std::min(end, x.size());
  // With both bounds clamped, begin 10 and end 5 over 8 samples become begin 5 and end 5, which
  // gives an empty span and 0.
  begin = std::min(begin, end);
  return energy(x.subspan(begin, end - begin));
}

}  // namespace valix
