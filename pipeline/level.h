#pragma once
#include <optional>

#include "analysis/loudness.h"
#include "audio/error.h"
#include "audio/stereo.h"
#include "audio/tags.h"

namespace valix {

// The loudness targets a user may ask for, in LUFS, both ends included.
inline constexpr double minTargetLufs = -30;
inline constexpr double maxTargetLufs = -5;

// The highest true peak a gain towards a target may give a result: the streaming services'
// ceiling, which leaves room for their own lossy encoding.
inline constexpr double truePeakCeilingDbtp = -1;

// The level of a finished result, and how it was reached.
struct levelled {
  loudness measured;                 // of the result as it now is
  std::optional<double> targetLufs;  // the target asked for, if any
  double gainDb = 0;                 // the gain applied towards it
  bool ceilingReached = false;       // the target needed more gain than the ceiling allowed
};

// Measures the result x at rateHz and, given a target, multiplies it by the gain that brings its
// integrated loudness to the target, or by the smaller gain that brings its true peak to
// truePeakCeilingDbtp when the target would take it higher: no limiter, which would change the
// sound. The figures returned are the scaled signal's, found from the measured ones: the
// loudness and the true peak move by the gain, the range keeps its value (blocks within the gain
// of the -70 LUFS gate aside, which weigh nothing next to the relative gate's). A signal that no
// gating block finds above -70 LUFS keeps its level. Fails as measureLoudness does, leaving x as it
// was.
result<levelled> setLevel(int rateHz, stereo& x, std::optional<double> targetLufs);

// The level tags of a result brought to a target: its ReplayGain 2.0 gain (to -18 LUFS) and its
// true peak.
gainTags gainTagsOf(const levelled& level);

}  // namespace valix
