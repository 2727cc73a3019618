#pragma once
#include <cstddef>
#include <span>

namespace valix {

// Sum of squares of x, each 32-bit sample widened first, added in eight running sums so that the
// loop streams instead of waiting on one chain of additions; the same samples always give the
// same sum.
double energy(std::span<const float> x);

// The same over samples [begin, min(end, len(x))) of x.
double energy(std::span<const float> x, std::size_t begin, std::size_t end);

}  // namespace valix
