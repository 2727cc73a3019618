#pragma once
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "dsp/fft.h"

namespace valix {

// Forward transform of n real samples (n a power of two, at least 4) done as one complex
// transform of n/2 points plus a split step, about half the work of a complex transform of n
// points and equal to it within rounding. The plan and the buffer are made once by newRealFFT
// and reused for every transform; transforming allocates nothing.
struct realFFT {
  std::size_t n = 0;
  std::vector<std::complex<double>> packed;  // n/2 points: x[2k] + i·x[2k+1], then Z
  fftPlan plan{1};                           // the n/2-point complex transform
  std::vector<std::complex<double>> split;   // e^(-2πik/n), k = 0 … n/2
};

// Plan and buffer for n-point real transforms.
realFFT newRealFFT(std::size_t n);

// The n input samples to fill before transform (they alias the packed buffer).
std::span<double> samples(realFFT& t);

// Transforms the samples in place; afterwards bin() reads the spectrum.
void transform(realFFT& t);

// Unscaled spectrum value X[k] = Σ x[j]·e^(-2πijk/n) for 0 ≤ k ≤ n/2, after transform.
std::complex<double> bin(const realFFT& t, std::size_t k);

}  // namespace valix
