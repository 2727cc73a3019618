#pragma once
#include <cstddef>
#include <vector>

namespace valix {

// Head-related responses as measured, before they are brought onto the renderer's rings: one
// response per ear for each measured direction, all of `taps` samples at `rateHz`. Directions in
// this system's convention: azimuth in degrees growing towards the listener's right, elevation in
// degrees, up positive.
struct measuredSet {
  int rateHz = 0;
  std::size_t taps = 0;
  std::vector<double> azimuthDeg;    // one per direction
  std::vector<double> elevationDeg;  // one per direction
  std::vector<double> distanceM;     // one per direction; where two directions coincide the
                                     // farther one is used
  std::vector<float> ir;  // direction d, ear k (0 left): taps values from (2d + k)·taps
  std::vector<double> delaySamples;  // direction d, ear k at 2d + k: samples at rateHz by which
                                     // that response starts late (all 0 for most sets)

  std::size_t directions() const { return azimuthDeg.size(); }
};

}  // namespace valix
