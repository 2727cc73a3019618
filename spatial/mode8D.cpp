#include "spatial/mode8D.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/conv2.h"
#include "dsp/reverb.h"
#include "dsp/workers.h"
#include "spatial/bandSplit.h"
#include "spatial/blockRenderer.h"
#include "spatial/hrtf.h"

namespace valix {

namespace {

// Room for the moving sources' and the reverberation's tails after the input.
constexpr double tailSeconds = 1.5;
constexpr double reverbSeconds = 1.4;
// Reverberation seed of the left ear; the right ear's is the next one, so the ears decorrelate.
constexpr std::uint64_t reverbSeed = 10;
constexpr double reverbLevel = 0.45;
constexpr double maxGain = 4;
// Keeps the loudness ratio finite for silence.
constexpr double energyFloor = 1e-20;

double energy(std::span<const double> x) {
  double e = 0;
  for (double v : x) e += v * v;
  return e;
}

// Samples from the input to the frontal response's main peak: the centred bass is delayed by
// this much so that it lines up with the moving sources heard straight ahead.
std::size_t bassLatency(const hrtfSet& set) {
  dirIR front;
  set.at(front, 0, 0);
  const std::vector<double>& h = front.h[0];
  std::size_t peak = 0;
  for (std::size_t l = 1; l < h.size(); ++l)
    if (std::abs(h[l]) > std::abs(h[peak])) peak = l;
  return static_cast<std::size_t>(front.delay[0]) + peak;
}

// Runs the block workers over the whole output; every range starts on a block boundary.
void renderMoving(stereo& out, const bandSplit& split, const hrtfSet& set, const opts& o,
                  unsigned workers) {
  const std::size_t frames = out.frames();
  const std::size_t blocks = frames / blockFrames;
  if (blocks == 0) {
    renderBlocks(out, 0, frames, split, set, o);
    return;
  }
  splitWork(blocks, workers, [&](std::size_t first, std::size_t last) {
    // The last range also takes the incomplete block at the end.
    const std::size_t end = last == blocks ? frames : last * blockFrames;
    renderBlocks(out, first * blockFrames, end, split, set, o);
  });
}

// Adds the reverberation of the channels' mean into both ears: ear u receives
// level · conv((x0 + x1)/2, reverb tail u). The halving and the level ride on the tails, so the
// mean is never formed, and both ears share each block's transforms. The blocks are spread over
// the workers like the 3D mode's; the sum does not depend on their number.
void addReverb(stereo& y, const stereo& x, int rateHz, double level, unsigned workers) {
  std::array<std::vector<double>, 2> tails;
  for (int u = 0; u < 2; ++u) {
    tails[u] = reverb(rateHz, reverbSeed + u, reverbSeconds);
    for (double& v : tails[u]) v *= level / 2;
  }
  conv2x2Add(x.ch[0], x.ch[1], {tails[0], tails[1], tails[0], tails[1]}, y.ch[0], y.ch[1], workers);
}

}  // namespace

double loudnessGain(double inEnergy, double bassEnergy, double movingEnergy) {
  return std::min(std::sqrt(inEnergy / (bassEnergy + movingEnergy + energyFloor)), maxGain);
}

stereo mode8D(int rateHz, const stereo& x, const opts& o) {
  return mode8D(rateHz, x, o, processorCount());
}

stereo mode8D(int rateHz, const stereo& x, const opts& o, unsigned workers) {
  const hrtfSet set = headSet(rateHz, o.noHRTF);
  const std::size_t inFrames = x.frames();
  const std::size_t frames = static_cast<std::size_t>(tailSeconds * rateHz) + inFrames;

  // Zeroing the output touches every page of it, a cost of the order of the band split's pass
  // over the input; the three run side by side: task 1 is the split, tasks 0 and 2 zero the
  // left and the right channel. Nothing here depends on how the tasks land on threads.
  bandSplit split;
  stereo out;
  splitWork(3, 3, [&](std::size_t first, std::size_t last) {
    for (std::size_t task = first; task < last; ++task) {
      if (task == 1)
        split = prepareSplit(rateHz, x, o.bass, frames);
      else
        out.ch[task / 2].assign(frames, 0.0);
    }
  });
  const std::size_t lat = bassLatency(set);
  renderMoving(out, split, set, o, workers);
  // The workers' band windows are gone: give their memory back before the tails are made.
  malloc_trim(0);

  const double g = loudnessGain(energy(x.ch[0]) + energy(x.ch[1]), split.bassEnergy,
                                energy(out.ch[0]) + energy(out.ch[1]));
  if (o.room > 0) addReverb(out, x, rateHz, o.room * reverbLevel, workers);
  const double wetGain = o.wet * g;
  const double dryGain = 1 - o.wet;
  // The bass line reaches both ears unmoved, aligned with the frontal response's main peak.
  bassReplay bass(split);
  for (std::size_t v = 0; v < frames; ++v) {
    const double b = v >= lat ? bass.next() : 0.0;
    for (int u = 0; u < 2; ++u) {
      const double dry = v < inFrames ? x.ch[u][v] : 0.0;
      out.ch[u][v] = (out.ch[u][v] + b) * wetGain + dry * dryGain;
    }
  }
  return out;
}

}  // namespace valix
