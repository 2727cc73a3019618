#pragma once
#include <string>

#include "audio/error.h"
#include "audio/peak.h"
#include "audio/stereo.h"
#include "dsp/frameSource.h"
#include "dsp/progress.h"
#include "pipeline/speakerFiles.h"
#include "spatial/opts.h"

namespace valix {

// Renders x (rate rateHz) in `mode`: "8d" through mode8D, anything else in 3D through the
// loudspeaker responses of the files irs.irG and irs.irD (read in that order, each channel
// resampled to rateHz) or, when irs.irG is empty, of the virtual room. The result, at rateHz and
// possibly longer than x, has a peak of exactly peakCeiling. Fails when a response file cannot be
// read, with that read's error, before any 3D work, and with "mémoire insuffisante pour ce rendu"
// when the result cannot be held in memory. Reports the engines' phases to `sink`.
result<stereo> render(int rateHz, const std::string& mode, const stereo& x, opts o,
                      const speakerFiles& irs = {}, progress* sink = nullptr);

// The same with the input read stretch by stretch from x; fails with x's own message when some
// of it could not be read.
result<stereo> render(int rateHz, const std::string& mode, const frameSource& x, opts o,
                      const speakerFiles& irs = {}, progress* sink = nullptr);

// Scales both channels by one factor so that a largest absolute sample of `peak` becomes
// peakCeiling (rounded to the samples' 32 bits): multiplies them by peakCeiling / max(peak, 1e-12),
// so silence stays silence. In place, spread over one worker per logical processor.
void scaleToCeiling(stereo& x, double peak);

// Multiplies both channels by scale, each product rounded to the samples' 32 bits. In place,
// spread over one worker per logical processor.
void scaleBy(stereo& x, double scale);

}  // namespace valix
