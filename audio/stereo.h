#pragma once
#include <array>
#include <cstddef>
#include <vector>

#include "dsp/largeBlocks.h"

namespace valix {

// One channel of a track: 32-bit samples, which hold 16- and 24-bit sources exactly and halve
// the memory of a whole track. Stages compute in double and round once when they store.
using channelData = std::vector<float, uninitialised<float>>;

// A channel's samples in 64 bits, for the signal functions that work on whole arrays of doubles.
inline std::vector<double> widened(const channelData& x) { return {x.begin(), x.end()}; }

// Samples rounded to a channel's 32 bits.
inline channelData narrowed(const std::vector<double>& x) {
  channelData out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = static_cast<float>(x[i]);
  return out;
}

// One audio signal: two channels, full scale ±1, index 0 the left one. Both channels always
// have the same length; the sample rate travels beside it.
struct stereo {
  std::array<channelData, 2> ch;

  // Samples per channel.
  std::size_t frames() const { return ch[0].size(); }
};

}  // namespace valix
