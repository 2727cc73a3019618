#include "analysis/beats.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "analysis/toneControls.h"

namespace valix {

namespace {

// Length of the fade-in and fade-out when the track is long enough (4 s or more).
constexpr double rampSeconds = 2;

}  // namespace

void addBeats(int rateHz, double carrierHz, double beatHz, double level, stereo& track) {
  const std::size_t n = track.frames();
  const double rampFrames = std::min(rampSeconds * rateHz, 0.5 * static_cast<double>(n));
  const double frequencyHz[2] = {carrierHz, carrierHz + beatHz};
  double peak = 0;
  for (int c = 0; c < 2; ++c) {
    auto& channel = track.ch[c];
    // Each sample's phase is computed from its frame index, so no error builds up over hours.
    const double radiansPerFrame = 2 * std::numbers::pi * frequencyHz[c];
    for (std::size_t j = 0; j < n; ++j) {
      const double edgeFrames = static_cast<double>(std::min(j, n - 1 - j));
      const double envelope = std::min(1.0, edgeFrames / rampFrames);
      channel[j] = static_cast<float>(channel[j] +
                                      std::sin(radiansPerFrame * static_cast<double>(j) / rateHz) *
                                          envelope * level);
      peak = std::max(peak, double{std::abs(channel[j])});
    }
  }
  limitPeak(peak, track);
}

}  // namespace valix
