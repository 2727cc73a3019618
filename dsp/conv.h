#pragma once
#include <cstddef>
#include <span>
#include <vector>

namespace valix {

// Transform size of the overlap-add for a kernel of kernelLength samples: a power of two, at
// least 1024 and at least four times the kernel.
std::size_t convTransformSize(std::size_t kernelLength);

// Full linear convolution by FFT overlap-add: len(x) + len(h) - 1 samples.
// h must hold at least one sample; x may be empty. Neither input is modified.
std::vector<double> conv(std::span<const double> x, std::span<const double> h);

}  // namespace valix
