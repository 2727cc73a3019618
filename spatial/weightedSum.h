#pragma once
#include <array>
#include <cstddef>
#include <utility>

#include "dsp/cpuClones.h"

namespace valix {

// dst[l] = Σ weight[c]·src[c][l] over the first N of M parts, for l < n, summed from part 0 on:
// one pass over the output instead of one per part, adding in the same order as one pass per
// part would. The HRTF lookups blend at every 8D block edge, hence the copies for wider vector
// units (which fuse each multiply-add: a rounding step apart from the generic copy).
template <typename T, int N, std::size_t M>
VALIX_CLONES_AVX2_AVX512 void weightedSum(T* __restrict dst, const std::array<const T*, M>& src,
                                          const std::array<T, M>& weight, std::size_t n) {
  for (std::size_t l = 0; l < n; ++l) {
    T acc = 0;
    for (int c = 0; c < N; ++c) acc += weight[c] * src[c][l];
    dst[l] = acc;
  }
}

// weightedSum for each number of parts from 0 (zeros) to M, indexed by that number.
template <typename T, std::size_t M>
inline constexpr auto weightedSums = []<std::size_t... N>(std::index_sequence<N...>) {
  return std::array{&weightedSum<T, static_cast<int>(N), M>...};
}(std::make_index_sequence<M + 1>{});

}  // namespace valix
