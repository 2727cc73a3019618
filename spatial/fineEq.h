#pragma once
#include <span>
#include <vector>

#include "dsp/fft.h"

namespace valix {

// The second stage of turning measurements into a stored set: a fine diffuse-field equaliser of
// storedTaps minimum-phase taps, iterated on the trimmed responses themselves. Each pass
// measures the mean power of the responses as the current correction leaves them and corrects
// 70 % of what still differs from the target. A response goes through a correction by
// convolution truncated to storedTaps, a raised-cosine fade over its last 48 taps, and the
// removal of its mean (taken out as a smooth faded bump, so that the tail stays quiet), which
// gives the gentle low-frequency roll-off that 128 taps can hold.
class fineEqualiser {
 public:
  fineEqualiser();

  // The correction after every pass, for responses of storedTaps samples each, one after the
  // other in `trimmed`.
  std::vector<double> design(std::span<const double> trimmed) const;

  // One response through a correction, into out (storedTaps samples).
  void apply(std::span<const double> h, std::span<const double> correction,
             std::span<double> out) const;

 private:
  fftPlan plan_;              // 10.8 Hz bins for the design
  std::vector<double> fade_;  // raised cosine over the last taps
  std::vector<double> bump_;  // the shape the mean is removed as
  double bumpSum_ = 0;
};

}  // namespace valix
