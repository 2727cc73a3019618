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
    std::vector<std::complex<double>> full;          // a response's transform on the short grid
    std::vector<std::complex<double>> spectrum;      // its bins 0 … n/2
    std::vector<std::complex<double>> upsampled;     // half-size transform of the upsampled one
    std::vector<double> samples;                     // the upsampled response
  };
  scratch newScratch() const;

  // Adds weight × the power spectrum of x (bins 0 … n/2 of this stage's short transform) to
  // powerSum, which starts as powerBins() zeros.
  void addPower(std::span<const double> x, double weight, std::vector<double>& powerSum,
                scratch& s) const;
  std::size_t powerBins() const { return equaliser_.size(); }

  // Designs the equaliser from the sum of addPower over responses of total weight totalWeight.
  void setEqualiser(std::span<const double> powerSum, double totalWeight);

  // The aligned response of x through the equaliser.
  alignedResponse align(std::span<const double> x, scratch& s) const;

 private:
  // Bins 0 … n/2 of x on the short grid, where a response through the equaliser fits without
  // wrapping, into s.spectrum.
  void transformShort(std::span<const double> x, scratch& s) const;

  fftPlan shortPlan_;
  fftPlan designPlan_;     // fine frequency grid of the equaliser's design
  fftPlan halfPlan_;       // half the upsampled response's length
  std::vector<std::complex<double>> halfTurns_;  // e^(2πik/u), u the upsampled length
  std::vector<std::complex<double>> equaliser_;  // its bins 0 … n/2 on the short grid
};

}  // namespace valix
