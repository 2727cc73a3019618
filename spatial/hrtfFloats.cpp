/*
 * Turns an hrtfSet into one flat float array of responses and then blends from that array.
 * toFloats lays directions out ring after ring and records where each ring starts. blend uses
 * those starts to find each part's direction, sums delays in doubles and responses in floats.
 */
#include "spatial/hrtfFloats.h"

#include <algorithm>
#include <iterator>

#include "spatial/weightedSum.h"

namespace valix {

hrtfFloats toFloats(const hrtfSet& set) {
  hrtfFloats f;
  f.taps = static_cast<std::size_t>(set.taps);
  std::size_t directions = 0;
  for (const auto& ring : set.rings) {
    // Each ring's start is the number of directions before it; rings of 8, 16 and 1 directions
    // give 0, 8 and 24.
    f.ringStart.push_back(directions);
    directions += ring.size();
  }
  f.delay.reserve(directions);
  f.h.reserve(2 * directions * f.taps);
  for (const auto& ring : set.rings)
    for (const dirIR& d : ring) {
      f.delay.push_back(d.delay);
      for (const auto& h : d.h)
        std::ranges::transform(h, std::back_inserter(f.h),
                               [](double v) { return static_cast<float>(v); });
    }
  return f;
}

void hrtfFloats::blend(dirIRf& out, std::span<const blendPart> parts) const {
  for (auto& v : out.h)
    if (v.size() != taps) v.assign(taps, 0.0f);
  const std::size_t count = parts.size();
  std::array<float, maxBlendParts> weight{};
  std::array<std::size_t, maxBlendParts> direction{};
  for (std::size_t c = 0; c < count; ++c) {
    weight[c] = static_cast<float>(parts[c].weight);
    direction[c] = ringStart[parts[c].ring] + parts[c].index;
  }
  for (int k = 0; k < 2; ++k) {
    std::array<const float*, maxBlendParts> src{};
    double d = 0.0;
    for (std::size_t c = 0; c < count; ++c) {
      // Direction d's ear k begins at (2d + k)·taps, the same order in which toFloats appended the
      // two ears.
      src[c] = h.data() + (2 * direction[c] + k) * taps;
      d += parts[c].weight * delay[direction[c]][k];
    }
    out.delay[k] = d;
    // The table entry at count sums exactly count sources.
    weightedSums<float, maxBlendParts>[count](out.h[k].data(), src, weight, taps);
  }
}

}  // namespace valix
