#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "spatial/hrtfSet.h"

namespace valix {

// The ear pair of one direction with responses in floats, the form the 8D renderer filters with.
struct dirIRf {
  std::array<double, 2> delay{};        // onset delay of each ear, samples at the set's rate
  std::array<std::vector<float>, 2> h;  // response of each ear, `taps` samples from the onset
};

// Most parts that one float blend takes: two lookups' worth, for the 8D rear blend.
inline constexpr std::size_t maxBlendParts = 8;

// A set's responses rounded to floats in one array, for the 8D renderer, which blends them at
// every block edge: half the bytes to read and twice the values per vector operation. Delays
// stay doubles, as in the set. Read-only once built; taps·8 bytes per direction (about 0.7 MiB
// for the embedded set at 44.1 kHz).
struct hrtfFloats {
  std::size_t taps = 0;                      // length of every response, samples
  std::vector<std::size_t> ringStart;        // index of each ring's first direction
  std::vector<std::array<double, 2>> delay;  // onset delays of each direction, samples
  std::vector<float> h;  // direction d, ear k: taps values from (2d + k)·taps

  // Overwrites out with Σ weight·direction over parts (at most maxBlendParts, directions of the
  // set this copy was made from): delays in doubles, summed in the parts' order as
  // hrtfSet::at sums them, responses in floats. Allocates nothing once out.h holds two arrays of
  // taps samples; otherwise gives them that size.
  void blend(dirIRf& out, std::span<const blendPart> parts) const;
};

// The float copy of set's delays and responses.
hrtfFloats toFloats(const hrtfSet& set);

}  // namespace valix
