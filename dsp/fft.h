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

// Instruction sets the transform kernels are compiled for; the plan picks one at run time.
enum class fftPath { generic, avx2, avx512 };

// The widest path this processor runs.
fftPath fastestFFTPath();

// Whether this processor runs `path`.
bool runs(fftPath path);

// The layouts a plan serves (below); each has its own tables, made only for a plan that uses it.
enum class fftLayouts { natural, split, both };

// Everything a transform of one power-of-two size needs, computed once; then any number of
// transforms, from any number of threads at once (a plan is read-only after construction).
// Two layouts:
//  - natural: interleaved complex values in natural order, the radix-2 transform of fft() above,
//    with exactly its rounding;
//  - split: real and imaginary parts in two arrays of floats; the forward transform leaves its
//    spectrum in bit-reversed order and the inverse takes it back in that order (radix-4, no
//    reordering), which suits a convolution, where spectra are only multiplied bin by bin. Single
//    precision doubles the values per vector instruction and halves the memory traffic; a
//    transform's rounding stays near 1e-7 of its largest values.
// Memory: n complex values for the natural layout, about 2·n floats for the split one.
class fftPlan {
 public:
  // n a power of two; `path` must be one that runs() on this processor. Only the transforms of
  // `layouts` may be called.
  explicit fftPlan(std::size_t n, fftPath path = fastestFFTPath(),
                   fftLayouts layouts = fftLayouts::both);

  std::size_t size() const { return n_; }

  // In place, natural order: X[m] = Σ x[k]·e^(-2πimk/n), unscaled.
  void forward(std::span<std::complex<double>> data) const;
  // In place, natural order: x[k] = (1/n)·Σ X[m]·e^(2πimk/n), through conjugation and forward().
  void inverse(std::span<std::complex<double>> data) const;

  // Split layout, n values in each array: unscaled forward transform, spectrum in bit-reversed
  // order.
  void forwardSplit(float* re, float* im) const;
  // Split layout: unscaled inverse of forwardSplit (n times the original signal).
  void inverseSplit(float* re, float* im) const;

 private:
  std::size_t n_;
  fftPath path_;
  // Twiddles of the natural layout's stages, spans 4, 8, … n, one after the other: for span L,
  // e^(−2πik/L) for k < L/2, the values of twiddles(n) at stride n/L; n − 2 values in all.
  std::vector<std::complex<double>> stageTable_;
  // Twiddles of the split layout's radix-4 stages, spans n, n/4, … down to 8, one after the
  // other: for span L and q = L/4, the real parts of w^k for k < q, then their imaginary parts,
  // then w^2k and w^3k likewise (w = e^(−2πi/L)); 6·q values per stage.
  std::vector<float> stageTwiddles_;
};

}  // namespace valix
