#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dsp/largeBlocks.h"
#include "dsp/progress.h"

namespace valix {

// Windowed-sinc rate conversion (32 zero crossings each side at the lower rate, Hann window,
// kernel read from a table of 4096 points per input sample, linear interpolation).
// Gives x itself (same buffer, no copy) when fromHz == toHz; otherwise ceil(len·to/from)
// samples, work split over one worker per logical processor. Only the ratio matters.
std::vector<double> resample(std::vector<double> x, std::int64_t fromHz, std::int64_t toHz);

// The same with an explicit number of workers (results do not depend on it), reporting the
// finished share of the output to `to`.
std::vector<double> resample(std::vector<double> x, std::int64_t fromHz, std::int64_t toHz,
                             unsigned workers, progressTo to = {});

// One conversion between two rates, its kernel table (and, for rates with a short common period,
// its per-phase coefficients) built once and applied to as many signals as needed, from any
// number of tasks at once.
class resampler {
 public:
  resampler(std::int64_t fromHz, std::int64_t toHz);
  ~resampler();

  // x at the target rate, exactly as resample(x, fromHz, toHz, workers).
  std::vector<double> operator()(std::vector<double> x, unsigned workers, progressTo to = {}) const;

  // The same for 32-bit samples, read and written as they are: the bits of the 64-bit
  // conversion of their widened copy, each output rounded to 32 bits, without the two
  // track-long arrays of doubles (a copy of x when the rates are equal).
  // The result is a track's channel as audio/stereo.h holds it, in huge pages when large.
  std::vector<float, uninitialised<float>> operator()(std::span<const float> x, unsigned workers,
                                                      progressTo to = {}) const;

 private:
  template <class sample, class output>
  void convert(std::span<const sample> x, output& y, unsigned workers, progressTo to) const;

  struct tables;
  std::int64_t fromHz_, toHz_;
  std::unique_ptr<const tables> tables_;
};

}  // namespace valix
