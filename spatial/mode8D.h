#pragma once
#include "audio/stereo.h"
#include "dsp/frameSource.h"
#include "dsp/progress.h"
#include "spatial/opts.h"

namespace valix {

// The 8D rendering of x (rate rateHz): each channel a source moving along o.path around the
// head, the bass below o.bass kept centred, front/back treble contrast, optional reverberation
// (o.room), brought to the input's loudness (gain at most 4) and mixed with the dry input by
// o.wet. The output is int(1.5·rateHz) samples longer than x, for the tails; not normalised.
// Spreads the work over one worker per logical processor.
stereo mode8D(int rateHz, const stereo& x, const opts& o);

// The same with an explicit number of workers; the result is identical for any count. Reports
// to `sink` the phase "rendu 8D" (the moving sources, stretch by stretch), then, with a room,
// "réverbération". When `peak` is given it receives the result's largest absolute sample, found
// during the final mix, or NaN when a sample overflowed.
stereo mode8D(int rateHz, const stereo& x, const opts& o, unsigned workers,
              progress* sink = nullptr, double* peak = nullptr);

// The same with the input read stretch by stretch from x (by the bands' filters, for the
// energies, the reverberation and the dry mix), so that it need not be held whole.
stereo mode8D(int rateHz, const frameSource& x, const opts& o, unsigned workers,
              progress* sink = nullptr, double* peak = nullptr);

// Gain that brings the processed signal (energy bassEnergy + movingEnergy) to the input's
// energy inEnergy, at most 4 so that a nearly cancelled rendering is not blown up into noise.
double loudnessGain(double inEnergy, double bassEnergy, double movingEnergy);

}  // namespace valix
