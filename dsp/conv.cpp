#include "dsp/conv.h"

#include <algorithm>
#include <complex>

#include "dsp/cpuClones.h"
#include "dsp/fft.h"

namespace valix {

namespace {

// buf ← conj(buf · h), bin by bin: with a second forward transform this is the inverse
// transform of the product, conjugated.
VALIX_CLONES_AVX2
void conjugateProduct(double* buf, const double* h, std::size_t bins) {
  for (std::size_t m = 0; m < 2 * bins; m += 2) {
    const double ar = buf[m], ai = buf[m + 1];
    buf[m] = ar * h[m] - ai * h[m + 1];
    buf[m + 1] = -(ar * h[m + 1] + h[m] * ai);
  }
}

}  // namespace

// At least four times the kernel, so that three quarters or more of every transform carry new
// input.
std::size_t convTransformSize(std::size_t kernelLength) {
  std::size_t m = 1024;
  while (m < 4 * kernelLength) m *= 2;
  return m;
}

// Two consecutive input blocks travel in one transform, the first as the real part and the
// second as the imaginary part: the kernel is real, so the real part of the result is the
// first block's convolution and the imaginary part the second's. Half the transforms, same
// arithmetic per block.
std::vector<double> conv(std::span<const double> x, std::span<const double> h) {
  const std::size_t m = convTransformSize(h.size());
  const fftPlan plan(m, fastestFFTPath(), fftLayouts::natural);
  std::vector<std::complex<double>> kernel(m);
  std::ranges::copy(h, kernel.begin());
  plan.forward(kernel);

  std::vector<double> y(x.size() + h.size() - 1);
  std::vector<std::complex<double>> buf(m);
  const std::size_t blockLength = m - h.size() + 1;
  const double scale = 1.0 / static_cast<double>(m);
  for (std::size_t s = 0; s < x.size(); s += 2 * blockLength) {
    std::ranges::fill(buf, std::complex<double>{});
    const std::size_t firstLength = std::min(blockLength, x.size() - s);
    const std::size_t second = s + firstLength;
    const std::size_t secondLength = std::min(blockLength, x.size() - second);
    for (std::size_t i = 0; i < firstLength; ++i) buf[i].real(x[s + i]);
    for (std::size_t i = 0; i < secondLength; ++i) buf[i].imag(x[second + i]);
    plan.forward(buf);
    conjugateProduct(reinterpret_cast<double*>(buf.data()),
                     reinterpret_cast<const double*>(kernel.data()), m);
    plan.forward(buf);
    const std::size_t firstEnd = std::min(m, y.size() - s);
    for (std::size_t i = 0; i < firstEnd; ++i) y[s + i] += buf[i].real() * scale;
    if (secondLength == 0) continue;
    const std::size_t secondEnd = std::min(m, y.size() - second);
    for (std::size_t i = 0; i < secondEnd; ++i) y[second + i] -= buf[i].imag() * scale;
  }
  return y;
}

}  // namespace valix
