/*
 * Levels a result towards a loudness target and derives its ReplayGain tags: setLevel measures
 * once, scales the samples, and moves the measured figures by the gain instead of measuring again.
 */
#include "pipeline/level.h"

#include <cmath>

#include "pipeline/render.h"

namespace valix {

namespace {

// ReplayGain 2.0 brings every track to -18 LUFS.
constexpr double replayGainReferenceLufs = -18;

double amplitudeOf(double db) { return std::pow(10.0, db / 20); }

}  // namespace

result<levelled> setLevel(int rateHz, stereo& x, std::optional<double> targetLufs) {
  result<loudness> measured = measureLoudness(rateHz, x);
  if (!measured) return std::unexpected(measured.error());
  levelled level{*measured, targetLufs};
  if (!targetLufs || !std::isfinite(measured->integratedLufs)) return level;
  // Example: measured −20 LUFS with a true peak of −3 dBTP and a target of −14 ask for 6 dB, but
  // the ceiling allows −1 − (−3) = 2 dB, so the gain is 2 dB and ceilingReached is set.
  level.gainDb = *targetLufs - measured->integratedLufs;
  const double ceilingGainDb = truePeakCeilingDbtp - measured->truePeakDbtp;
  if (level.gainDb > ceilingGainDb) {
    level.gainDb = ceilingGainDb;
    level.ceilingReached = true;
  }
  scaleBy(x, amplitudeOf(level.gainDb));
  level.measured.integratedLufs += level.gainDb;
  level.measured.truePeakDbtp += level.gainDb;
  return level;
}

gainTags gainTagsOf(const levelled& level) {
  return {replayGainReferenceLufs - level.measured.integratedLufs,
          amplitudeOf(level.measured.truePeakDbtp)};
}

}  // namespace valix
