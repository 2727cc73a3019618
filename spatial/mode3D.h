#pragma once
#include <array>
#include <vector>

#include "audio/stereo.h"
#include "dsp/frameSource.h"
#include "dsp/progress.h"

namespace valix {

// Headphone rendering through two virtual loudspeakers. irs, all at fsHz and at least one sample
// each: left loudspeaker to left ear, left to right ear, right loudspeaker to left ear, right to
// right ear. Each ear gets conv(left, its left-loudspeaker response) + conv(right, its
// right-loudspeaker response), scaled to the input's energy, times mix (0..1), plus (1 − mix) ×
// the input delayed by int(fsHz·delayMs/1000) samples. Both output channels have the length of
// the longest of the two processed ears and the delayed input. Not normalised. The convolution
// is spread over one worker per logical processor.
stereo mode3D(int fsHz, double mix, double delayMs, const stereo& in,
              const std::array<std::vector<double>, 4>& irs);

// The same with an explicit number of workers; the result is identical for any count. Reports
// the convolution's progress to `sink` as the phase "rendu 3D". When `peak` is given it
// receives the result's largest absolute sample, found during the mix, or NaN when a sample
// overflowed.
stereo mode3D(int fsHz, double mix, double delayMs, const stereo& in,
              const std::array<std::vector<double>, 4>& irs, unsigned workers,
              progress* sink = nullptr, double* peak = nullptr);

// The same with the input read stretch by stretch from `in` (three passes: the convolution, the
// energies, the dry mix), so that it need not be held whole.
stereo mode3D(int fsHz, double mix, double delayMs, const frameSource& in,
              const std::array<std::vector<double>, 4>& irs, unsigned workers,
              progress* sink = nullptr, double* peak = nullptr);

}  // namespace valix
