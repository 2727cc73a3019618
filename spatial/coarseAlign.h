#pragma once
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "dsp/fft.h"

namespace valix {

// Samples of a measured response at the stored rate that the conversion looks at.
inline constexpr std::size_t measuredTaps = 512;

// One measured response after the coarse stage: its onset on a grid of 1/8 sample and the stored
// number of taps from 5 samples before that onset, equalised.
struct alignedResponse {
  double onsetPoints = 0;  // onset in eighths of a sample from the response's first sample
  std::vector<double> h;   // storedTaps samples
};

// The first stage of turning measurements into a stored set. A coarse diffuse-field equaliser
// (1024 minimum-phase taps) is designed from the mean power of the measured responses, then each
// response goes through it, is upsampled 8 times, and its onset is found: the first point at 15 %
// of the peak, never more than 15 samples before the peak, so that every main peak lands in the
// early taps. Responses are measuredTaps samples at the stored rate. Read-only once the
// equaliser is set: align() may run from several threads at once, each with its own scratch.
class coarseAligner {
 public:
  coarseAligner();

  // Buffers of one thread.
  struct scratch {
    std::vector<std::complex<double>> spectrum, upsampled;
    std::vector<double> samples;
  };
  scratch newScratch() const;

  // Adds weight × the power spectrum of x (on this stage's transform grid) to powerSum, which
  // starts as powerBins() zeros.
  void addPower(std::span<const double> x, double weight, std::vector<double>& powerSum,
                scratch& s) const;
  std::size_t powerBins() const { return shortPlan_.size(); }

  // Designs the equaliser from the sum of addPower over responses of total weight totalWeight.
  void setEqualiser(std::span<const double> powerSum, double totalWeight);

  // The aligned response of x through the equaliser.
  alignedResponse align(std::span<const double> x, scratch& s) const;

 private:
  fftPlan shortPlan_;      // a response with the equaliser's length fits without wrapping
  fftPlan designPlan_;     // fine frequency grid of the equaliser's design
  fftPlan upsampledPlan_;  // the upsampled response
  std::vector<std::complex<double>> equaliser_;  // its spectrum on shortPlan_'s grid
};

}  // namespace valix
