#include "dsp/frameSource.h"

#include <algorithm>

namespace valix {

namespace {

// Samples [begin, begin + count) of x into to, silence past its end.
void copyOut(std::span<const float> x, std::size_t begin, std::size_t count, float* to) {
  const std::size_t from = std::min(begin, x.size());
  const std::size_t inside = std::min(x.size() - from, count);
  std::copy_n(x.data() + from, inside, to);
  std::fill(to + inside, to + count, 0.0f);
}

}  // namespace

std::size_t spanSource::frames() const { return std::max(left_.size(), right_.size()); }

void spanSource::read(std::size_t begin, std::size_t count, float* left, float* right) const {
  copyOut(left_, begin, count, left);
  copyOut(right_, begin, count, right);
}

}  // namespace valix
