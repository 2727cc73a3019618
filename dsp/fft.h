#pragma once
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace valix {

// Twiddle table for an n-point transform: n/2 entries, entry k = e^(-2πik/n).
std::vector<std::complex<double>> twiddles(std::size_t n);

// In-place forward DFT, X[m] = Σ x[k]·w^(mk), unscaled. data.size() must be a power of two
// and `table` the table from twiddles(data.size()). Allocates nothing.
void fft(std::span<std::complex<double>> data, std::span<const std::complex<double>> table);

}  // namespace valix
