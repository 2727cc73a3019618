#pragma once
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "dsp/fft.h"

namespace valix {

// Points of the onset grid per sample: onsets are found to 1/8 sample.
inline constexpr long onsetUpFactor = 8;

// The n bins of a + i·b, a and b real signals of which `a` and `b` hold bins 0 … n/2 (at 0 and
// n/2 their real parts count): the inverse transform of `full` gives a in its real parts and b in
// its imaginary ones.
void pairSpectra(std::span<const std::complex<double>> a, std::span<const std::complex<double>> b,
                 std::span<std::complex<double>> full);

// The onset of a response on a grid of 1/onsetUpFactor sample, as the response band-limited
// interpolated onto that grid shows it: the first point at 15 % of the first largest magnitude,
// never more than 15 samples before that peak.
//
// The response is n samples of one period of a periodic band-limited signal (its spectrum on n
// bins, the Nyquist bin split evenly between both signs of frequency). Interpolating all of its
// n·onsetUpFactor points takes onsetUpFactor − 1 transforms; the search computes points between
// samples only where the answer can be, each by a direct sum over the samples: for the peak,
// next to the samples at half of the largest sample's magnitude or more; for the first point at
// the threshold, where the 32 samples around could lift a point to half of the threshold, each
// weighed by the largest weight the interpolation gives at its distance. A measured response
// rises and falls over several samples and its samples farther away lift a point by little, so
// that on such responses the search gives the onset of the whole interpolation. A response with
// too many places to look at (noise, a square wave) is interpolated whole.
class onsetSearch {
 public:
  // For responses of n samples, n a power of two, at least 4.
  explicit onsetSearch(std::size_t n);

  // Buffers of one thread, for the responses interpolated whole (empty until one is).
  struct scratch {
    std::vector<std::complex<double>> spectrum;  // the response's transform
    std::vector<std::complex<double>> halves;  // bins 0 … n/2 of two phases, one after the other
    std::vector<std::complex<double>> full;  // two phases in one transform
    std::vector<double> points;  // every point of the grid
  };

  // The onset of the response whose first samples are y (at most n; the others are 0), in points
  // of the grid from its first sample.
  long onset(std::span<const double> y, scratch& s) const;

  // Bins 0 … n/2 of the response advanced by `phase` points of the grid (0 … onsetUpFactor − 1)
  // from those of the response (y): its samples are the points phase, phase + onsetUpFactor, …
  void advance(std::span<const std::complex<double>> y, long phase,
               std::span<std::complex<double>> out) const;

 private:
  // The interpolated value at point g·onsetUpFactor + p, 0 < p < onsetUpFactor.
  double between(std::span<const double> y, std::size_t g, std::size_t p) const;
  // A bound on the magnitude of the points between samples g and g + 1 from the samples around
  // them (16 on either side).
  double nearBound(std::span<const double> y, std::size_t g) const;
  // All n·onsetUpFactor points of y into s.points.
  void interpolateWhole(std::span<const double> y, scratch& s) const;

  std::size_t n_;
  fftPlan plan_;
  // For each phase p = 1 … onsetUpFactor − 1, the interpolation kernel p/onsetUpFactor sample
  // after a sample, reversed: kernels_[(p − 1)·n + j] weighs the sample j places after (modulo n)
  // the one the point follows.
  std::vector<double> kernels_;
  // The largest weight of the kernels at each distance, from 15 samples before the sample a point
  // follows to 16 after it.
  std::vector<double> nearWeights_;
  // For each phase p, e^(2πikp/(n·onsetUpFactor)) for k = 0 … n/2 − 1, one phase after the other.
  std::vector<std::complex<double>> turns_;
};

}  // namespace valix
