#include "dsp/realFFT.h"

#include <cmath>
#include <numbers>

namespace valix {

realFFT newRealFFT(std::size_t n) {
  realFFT t;
  t.n = n;
  t.packed.assign(n / 2, {});
  t.plan = fftPlan(n / 2, fastestFFTPath(), fftLayouts::natural);
  t.split.resize(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    const double angle = static_cast<double>(k) * (-2 * std::numbers::pi) / static_cast<double>(n);
    t.split[k] = {std::cos(angle), std::sin(angle)};
  }
  return t;
}

std::span<double> samples(realFFT& t) {
  // std::complex<double> is laid out as two doubles (re, im), so the packed array read as
  // doubles is the real signal itself: even samples in re, odd samples in im.
  return {reinterpret_cast<double*>(t.packed.data()), t.n};
}

// The natural-order radix-2 transform, not the convolution's radix-4: the pitch and tone
// readings are defined on its rounding, and peak picking could tip on a changed last bit.
void transform(realFFT& t) { t.plan.forward(t.packed); }

std::complex<double> bin(const realFFT& t, std::size_t k) {
  // Z = E + i·O with E, O the transforms of the even and odd samples (period n/2);
  // X[k] = E[k] + e^(-2πik/n)·O[k].
  const std::size_t half = t.n / 2;
  const std::complex<double> a = t.packed[k % half];
  const std::complex<double> b = std::conj(t.packed[(half - k % half) % half]);
  const std::complex<double> even = 0.5 * (a + b);
  const std::complex<double> odd = std::complex<double>(0, -0.5) * (a - b);
  return even + t.split[k] * odd;
}

}  // namespace valix
