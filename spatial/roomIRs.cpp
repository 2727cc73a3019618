#include "spatial/roomIRs.h"

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/reverb.h"
#include "spatial/headSet.h"
#include "spatial/roomGeometry.h"

namespace valix {

namespace {

// The diffuse sound starts 25 ms into the response (37 ms with the tail's own gap).
constexpr double tailStartSeconds = 0.025;
// Distance low-pass: 20 kHz at 1 m, 2500 Hz lower per further metre.
constexpr double nearCutoffHz = 20000;
constexpr double cutoffStepHzPerM = 2500;

// Adds level × a fresh tail for (speaker, ear) into `ear` from startSamples on.
void addTail(std::vector<double>& ear, int fsHz, std::uint64_t seed, double seconds, double level,
             std::size_t startSamples) {
  const auto tail = reverb(fsHz, seed, seconds);
  for (std::size_t i = 0; i < tail.size() && startSamples + i < ear.size(); ++i) {
    ear[startSamples + i] += tail[i] * level;
  }
}

}  // namespace

std::array<std::vector<double>, 4> roomIRs(int fsHz, const opts& o) {
  const hrtfSet set = headSet(fsHz, o);
  const roomShape room = roomOf(o.size);
  const std::size_t n = responseSamples(room, fsHz);
  const double tailLevel = o.room * 1.8 * o.dist / 2.5;
  const auto tailStart = static_cast<std::size_t>(tailStartSeconds * fsHz);
  const double cutoffHz = nearCutoffHz - (o.dist - 1) * cutoffStepHzPerM;

  std::array<std::vector<double>, 4> irs;
  for (int f = 0; f < 2; ++f) {
    const double azimuthDeg = (2 * f - 1) * o.angle;
    const point3 speaker = speakerPosition(room, azimuthDeg, o.height, o.dist);
    std::array<std::vector<double>, 2> ears{std::vector<double>(n, 0.0),
                                            std::vector<double>(n, 0.0)};
    // The direct sound keeps the nominal direction and no distance delay even when the
    // loudspeaker was moved inside the walls: it starts at the HRTF's own onset.
    set.place(ears, azimuthDeg, o.height, 1, 0, 0);
    for (const reflection& r : reflections(room, speaker, o.dist, o.room, fsHz)) {
      set.place(ears, r.azimuthDeg, r.elevationDeg, r.gain, r.delaySamples, r.cutoffHz);
    }
    for (int k = 0; k < 2; ++k) {
      // Seeds 1, 2 (left loudspeaker) and 11, 12 (right): four uncorrelated tails.
      addTail(ears[k], fsHz, static_cast<std::uint64_t>(k + 10 * f + 1), room.tailSeconds,
              tailLevel, tailStart);
      irs[2 * f + k] = lowpass(ears[k], fsHz, cutoffHz);
    }
  }
  return irs;
}

}  // namespace valix
