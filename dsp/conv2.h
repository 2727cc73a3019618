#pragma once
#include <array>
#include <span>

#include "dsp/frameSource.h"
#include "dsp/progress.h"

namespace valix {

// A stereo signal through a 2×2 matrix of kernels, as a pair of loudspeakers is heard at two ears:
//   y0 += conv(x0, h[0]) + conv(x1, h[2]),   y1 += conv(x0, h[1]) + conv(x1, h[3]).
// Same result as conv (dsp/conv.h) to rounding, but each input block is transformed once for its
// two kernels and each output block once for its two inputs, in a transform specialised for
// convolution. Output samples past the end of y0 or y1 are dropped; the full result needs
// max(len(x0) + len(h[0|1]) − 1, len(x1) + len(h[2|3]) − 1) samples. Every kernel holds at least
// one sample. Blocks are spread over `workers` threads (the result does not depend on their
// number). Working memory: about 2·M floats per distinct kernel and 2·M of twiddles, plus 4·M per
// worker, for a transform of M points (a power of two, at least 1024 and at least four times the
// longest kernel). Reports the finished share of the blocks to `to`. Inputs and outputs are 32-bit
// samples; the transforms and spectra are 32-bit too, and each output sample is rounded once per
// block pair that reaches it.
void conv2x2Add(std::span<const float> x0, std::span<const float> x1,
                const std::array<std::span<const double>, 4>& h, std::span<float> y0,
                std::span<float> y1, unsigned workers, progressTo to = {});

// The same with y0 and y1 written rather than added to (y0 = conv(x0, h[0]) + conv(x1, h[2]),
// …), so that they need no clearing: every sample of both, which may be left uninitialised,
// receives its value. Neither output may be longer than the full result above.
void conv2x2(std::span<const float> x0, std::span<const float> x1,
             const std::array<std::span<const double>, 4>& h, std::span<float> y0,
             std::span<float> y1, unsigned workers, progressTo to = {});

// The same with both inputs read stretch by stretch from x, channel 0 as x0 and channel 1 as x1.
void conv2x2(const frameSource& x, const std::array<std::span<const double>, 4>& h,
             std::span<float> y0, std::span<float> y1, unsigned workers, progressTo to = {});

// The sum of two inputs through one kernel per output, added: y0 += conv(x0 + x1, h[0]),
// y1 += conv(x0 + x1, h[1]), as one signal reaches two ears. The sum is formed block by block in
// 32-bit samples, never whole, and each block takes one forward transform instead of two.
// Otherwise as conv2x2Add.
void convSumAdd(std::span<const float> x0, std::span<const float> x1,
                const std::array<std::span<const double>, 2>& h, std::span<float> y0,
                std::span<float> y1, unsigned workers, progressTo to = {});

// The same with both inputs read stretch by stretch from x.
void convSumAdd(const frameSource& x, const std::array<std::span<const double>, 2>& h,
                std::span<float> y0, std::span<float> y1, unsigned workers, progressTo to = {});

}  // namespace valix
