#pragma once
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace valix {

// The discrete Fourier transform by its definition, O(n²): the reference the fast transforms
// are checked against. The phase index is taken modulo n so that large sizes stay exact.
inline std::vector<std::complex<double>> naiveDFT(const std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  std::vector<std::complex<double>> out(n);
  for (std::size_t m = 0; m < n; ++m)
    for (std::size_t k = 0; k < n; ++k)
      out[m] += x[k] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>((m * k) % n) /
                                           static_cast<double>(n));
  return out;
}

}  // namespace valix
