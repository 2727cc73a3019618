#pragma once
#include <span>
#include <vector>

// Full linear convolution by FFT overlap-add: len(x) + len(h) - 1 samples.
// h must hold at least one sample; x may be empty. Neither input is modified.
std::vector<double> conv(std::span<const double> x, std::span<const double> h);
