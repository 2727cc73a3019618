#pragma once
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "dsp/fft.h"
#include "spatial/onsetSearch.h"

namespace valix {

// Samples of a measured response at the stored rate that the conversion looks at.
inline constexpr std::size_t measuredTaps = 512;

// The first stage of turning measurements into a stored set. A coarse diffuse-field equaliser
// (1024 minimum-phase taps) is designed from the mean power of the measured responses, then each
// response goes through it and its onset is found on the response upsampled 8 times
// (onsetSearch): the first point at 15 % of the peak, never more than 15 samples before the peak,
// so that every main peak lands in the early taps. Responses are measuredTaps samples at the
// stored rate, transformed two at a time (one as the real part, one as the imaginary part).
// Read-only once the equaliser is set: align() may run from several threads at once, each with
// its own scratch.
class coarseAligner {
 public:
  coarseAligner();

  // Buffers of one thread.
  struct scratch {
    std::vector<std::complex<double>> full;      // two responses in one transform
    std::vector<std::complex<double>> spectra;   // bins 0 … n/2 of each, one after the other
    std::vector<std::complex<double>> advanced;  // the same, advanced to their onsets' phases
    std::vector<double> samples;  // the responses through the equaliser, then advanced
    onsetSearch::scratch search;
  };
  scratch newScratch() const;

  // Adds weight[i] × the power spectrum of response i of x (bins 0 … n/2 of this stage's short
  // transform) to powerSum, which starts as powerBins() zeros. x holds one or two responses of
  // measuredTaps samples, one after the other.
  void addPower(std::span<const double> x, std::span<const double> weight,
                std::vector<double>& powerSum, scratch& s) const;
  std::size_t powerBins() const { return equaliser_.size(); }

  // Designs the equaliser from the sum of addPower over responses of total weight totalWeight.
  void setEqualiser(std::span<const double> powerSum, double totalWeight);

  // The responses of x (one or two, as in addPower) through the equaliser, aligned: for each, its
  // onset in eighths of a sample from its first sample, and the stored number of taps from 5
  // samples before that onset (into taps, one response after the other).
  void align(std::span<const double> x, std::span<long> onset, std::span<double> taps,
             scratch& s) const;

 private:
  // Bins 0 … n/2 of the responses of x (the second silent when x holds one) on the short grid,
  // where a response through the equaliser fits without wrapping, into s.spectra.
  void transformShort(std::span<const double> x, scratch& s) const;

  fftPlan shortPlan_;
  fftPlan designPlan_;  // fine frequency grid of the equaliser's design
  onsetSearch search_;
  std::vector<std::complex<double>> equaliser_;  // its bins 0 … n/2 on the short grid
};

}  // namespace valix
