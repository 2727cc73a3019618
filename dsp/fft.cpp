/*
 * Builds the transform kernels from one source three times: for the baseline processor, and on GCC
 * for x86-64 also for levels v3 and v4. kernelsFor hands out the set of function pointers for a
 * path. fft() runs the natural kernel on the fastest path with a plain twiddles(n) table and
 * passes false. An fftPlan runs it on its own path with its per-stage table and passes true. The
 * plan's constructor builds the natural layout's table and the split layout's table only for the
 * layouts it was asked for.
 */
#include "dsp/fft.h"

#include <cmath>
#include <numbers>

namespace valix {

namespace {

// The kernels once per path. Each copy sees only its own target options; the header-based code
// above stays compiled for the baseline processor.
namespace generic {
#include "dsp/fftKernels.inc"
}  // namespace generic

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Defined only for GCC on x86-64, so elsewhere just the generic copy exists, runs() reports both
// wider paths as unavailable and kernelsFor falls back to generic.
#define VALIX_FFT_CLONES 1
#pragma GCC push_options
#pragma GCC target("arch=x86-64-v3")
namespace avx2 {
#include "dsp/fftKernels.inc"
}  // namespace avx2
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("arch=x86-64-v4")
namespace avx512 {
#include "dsp/fftKernels.inc"
}  // namespace avx512
#pragma GCC pop_options
#endif

struct kernels {
  void (*natural)(double*, std::size_t, const double*, bool);
  void (*forwardGroup)(float*, float*, std::size_t, const float*);
  void (*inverseGroup)(float*, float*, std::size_t, const float*);
};

// Without the clones every path gets the generic kernels; the void cast keeps the then unused
// parameter quiet.
const kernels& kernelsFor(fftPath path) {
  static const kernels genericKernels{generic::natural, generic::forwardGroup,
                                      generic::inverseGroup};
#ifdef VALIX_FFT_CLONES
  static const kernels avx2Kernels{avx2::natural, avx2::forwardGroup, avx2::inverseGroup};
  static const kernels avx512Kernels{avx512::natural, avx512::forwardGroup, avx512::inverseGroup};
  if (path == fftPath::avx512) return avx512Kernels;
  if (path == fftPath::avx2) return avx2Kernels;
#endif
  (void)path;
  return genericKernels;
}

}  // namespace

bool runs(fftPath path) {
  switch (path) {
    case fftPath::generic: return true;
#ifdef VALIX_FFT_CLONES
    case fftPath::avx2: return __builtin_cpu_supports("x86-64-v3");
    case fftPath::avx512: return __builtin_cpu_supports("x86-64-v4");
#endif
    default: return false;
  }
}

fftPath fastestFFTPath() {
  // A function-local static, so the processor is probed once, and the first call initialises it
  // even when several threads call at once.
  static const fftPath best = runs(fftPath::avx512) ? fftPath::avx512
                              : runs(fftPath::avx2) ? fftPath::avx2
                                                    : fftPath::generic;
  return best;
}

std::vector<std::complex<double>> twiddles(std::size_t n) {
  std::vector<std::complex<double>> table(n / 2);
  for (std::size_t k = 0; k < table.size(); ++k) {
    // Example for n = 8 and k = 1: angle −π/4, entry (cos, sin) ≈ (0.7071, −0.7071).
    const double angle = static_cast<double>(k) * (-2 * std::numbers::pi) / static_cast<double>(n);
    table[k] = {std::cos(angle), std::sin(angle)};
  }
  return table;
}

void fft(std::span<std::complex<double>> data, std::span<const std::complex<double>> table) {
  kernelsFor(fastestFFTPath())
      .natural(reinterpret_cast<double*>(data.data()), data.size(),
               reinterpret_cast<const double*>(table.data()), false);
}

fftPlan::fftPlan(std::size_t n, fftPath path, fftLayouts layouts) : n_(n), path_(path) {
  // Below n = 4 the natural table stays empty. Example for n = 8: span 4 takes table[0] and
  // table[2], and span 8 takes table[0..3]. That is 6 values, which is n − 2.
  if (layouts != fftLayouts::split && n >= 4) {
    const std::vector<std::complex<double>> table = twiddles(n);
    stageTable_.reserve(n - 2);
    for (std::size_t span = 4; span <= n; span <<= 1)
      for (std::size_t k = 0; k < span / 2; ++k) stageTable_.push_back(table[k * (n / span)]);
  }
  if (layouts == fftLayouts::natural) return;
  // Example for n = 32: span 32 with q = 8 adds 48 floats, and span 8 with q = 2 adds 12. The next
  // span would be 2, which ends the loop.
  for (std::size_t span = n; span >= 8; span /= 4) {
    const std::size_t q = span / 4;
    const std::size_t at = stageTwiddles_.size();
    stageTwiddles_.resize(at + 6 * q);
    float* t = stageTwiddles_.data() + at;
    for (std::size_t k = 0; k < q; ++k) {
      for (std::size_t p = 1; p <= 3; ++p) {
        const double angle =
            static_cast<double>(p * k) * (-2 * std::numbers::pi) / static_cast<double>(span);
        t[(2 * p - 2) * q + k] = static_cast<float>(std::cos(angle));
        t[(2 * p - 1) * q + k] = static_cast<float>(std::sin(angle));
      }
    }
  }
}

void fftPlan::forward(std::span<std::complex<double>> data) const {
  kernelsFor(path_).natural(reinterpret_cast<double*>(data.data()), n_,
                            reinterpret_cast<const double*>(stageTable_.data()), true);
}

// Uses conj(DFT(conj X)) = n·IDFT(X), so it needs no table of its own. The last pass conjugates
// back and divides by n.
void fftPlan::inverse(std::span<std::complex<double>> data) const {
  for (auto& v : data) v = std::conj(v);
  forward(data);
  const double scale = 1.0 / static_cast<double>(n_);
  for (auto& v : data) v = std::conj(v) * scale;
}

void fftPlan::forwardSplit(float* re, float* im) const {
  kernelsFor(path_).forwardGroup(re, im, n_, stageTwiddles_.data());
}

void fftPlan::inverseSplit(float* re, float* im) const {
  kernelsFor(path_).inverseGroup(re, im, n_, stageTwiddles_.data());
}

}  // namespace valix
