#pragma once
#include <array>
#include <cstddef>
#include <vector>

namespace valix {

// One audio signal: two channels of 64-bit samples, full scale ±1, index 0 the left one.
// Both channels always have the same length; the sample rate travels beside it.
struct stereo {
  std::array<std::vector<double>, 2> ch;

  // Samples per channel.
  std::size_t frames() const { return ch[0].size(); }
};

}  // namespace valix
