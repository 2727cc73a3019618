#include "spatial/mode8D.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <utility>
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

// Final mix of output sample v of both ears: the moving sources plus the bass line b, scaled,
// plus the dry input.
void mixSample(stereo& out, const stereo& x, std::size_t v, double b, double wetGain,
               double dryGain) {
  for (int u = 0; u < 2; ++u) {
    const double dry = v < x.frames() ? x.ch[u][v] : 0.0;
    out.ch[u][v] = static_cast<float>((out.ch[u][v] + b) * wetGain + dry * dryGain);
  }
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

// Adds the reverberation of the channels' mean into both ears: ear u receives
// level · conv((x0 + x1)/2, reverb tail u). The halving and the level ride on the tails, so the
// mean is never formed, and both ears share each block's transforms. The blocks are spread over
// the workers like the 3D mode's; the sum does not depend on their number.
void addReverb(stereo& y, const stereo& x, int rateHz, double level, unsigned workers,
               progressTo to) {
  std::array<std::vector<double>, 2> tails;
  for (int u = 0; u < 2; ++u) {
    tails[u] = reverb(rateHz, reverbSeed + u, reverbSeconds);
    for (double& v : tails[u]) v *= level / 2;
  }
  conv2x2Add(x.ch[0], x.ch[1], {tails[0], tails[1], tails[0], tails[1]}, y.ch[0], y.ch[1], workers,
             to);
}

}  // namespace

double loudnessGain(double inEnergy, double bassEnergy, double movingEnergy) {
  return std::min(std::sqrt(inEnergy / (bassEnergy + movingEnergy + energyFloor)), maxGain);
}

stereo mode8D(int rateHz, const stereo& x, const opts& o) {
  return mode8D(rateHz, x, o, processorCount());
}

stereo mode8D(int rateHz, const stereo& x, const opts& o, unsigned workers, progress* sink) {
  const hrtfSet set = headSet(rateHz, o.noHRTF);
  const std::size_t inFrames = x.frames();
  const std::size_t frames = static_cast<std::size_t>(tailSeconds * rateHz) + inFrames;
  const std::size_t stretches = (frames + windowFrames - 1) / windowFrames;
  auto stretch = [&](std::size_t c) {
    return std::pair{c * windowFrames, std::min(frames, (c + 1) * windowFrames)};
  };

  // One pool of tasks taken in order from a shared counter: task 0 is the band split's serial
  // pass, then one task per stretch of windowFrames samples renders the moving sources there.
  // A stretch waits only for the split's marks before its end, so rendering follows the split's
  // pass closely instead of waiting for all of it. Stretches start on block boundaries, and each
  // one's energy is kept apart and summed in order, so nothing depends on the number of workers.
  // The output is not cleared: the stretches write every sample of it.
  bandSplit split = newSplit(rateHz, x, o.bass, frames);
  stereo out;
  for (auto& ch : out.ch) ch.resize(frames);
  // A task that others wait for publishes `failed` when it fails, so that they stop waiting.
  constexpr std::size_t failed = static_cast<std::size_t>(-1);
  std::atomic<std::size_t> marksKnown{0};
  std::vector<double> energies(stretches);
  std::vector<std::optional<blockScratch>> scratch(std::max(1u, workers));
  constexpr std::size_t firstStretch = 1;
  progressCounter counted({sink, "rendu 8D"}, stretches);
  shareWork(firstStretch + stretches, workers, [&](std::size_t task, unsigned worker) {
    if (task == 0) {
      try {
        runSplit(split, [&](std::size_t known) {
          marksKnown = known;
          marksKnown.notify_all();
        });
      } catch (...) {
        marksKnown = failed;
        marksKnown.notify_all();
        throw;
      }
      return;
    }
    // The failure of a task waited for reaches the caller through that task.
    auto ready = [failed](std::atomic<std::size_t>& done, std::size_t needed) {
      for (std::size_t d = done; d < needed; d = done) done.wait(d);
      return done != failed;
    };
    const auto [begin, end] = stretch(task - firstStretch);
    const std::size_t marksNeeded =
        std::min(split.marks.size(), (end + splitMarkFrames - 1) / splitMarkFrames);
    if (!ready(marksKnown, marksNeeded)) return;
    if (!scratch[worker]) scratch[worker] = newBlockScratch(set);
    renderBlocks(*scratch[worker], out, begin, end, split, set, o);
    double e = 0;
    for (const auto& ch : out.ch)
      for (std::size_t v = begin; v < end; ++v) e += double{ch[v]} * ch[v];
    energies[task - firstStretch] = e;
    counted.advance();
  });
  counted.finish();
  scratch.clear();
  // The workers' band windows are gone: give their memory back before the tails are made.
  malloc_trim(0);

  const double movingEnergy = std::accumulate(energies.begin(), energies.end(), 0.0);
  const double g = loudnessGain(split.inputEnergy, split.bassEnergy, movingEnergy);
  if (o.room > 0) addReverb(out, x, rateHz, o.room * reverbLevel, workers, {sink, "réverbération"});
  const double wetGain = o.wet * g;
  const double dryGain = 1 - o.wet;
  // The bass line reaches both ears unmoved, aligned with the frontal response's main peak;
  // each stretch replays it from the split's mark before its first sample.
  const std::size_t lat = bassLatency(set);
  shareWork(stretches, workers, [&](std::size_t c, unsigned) {
    const auto [begin, end] = stretch(c);
    std::size_t v = begin;
    for (; v < std::min(end, lat); ++v) mixSample(out, x, v, 0.0, wetGain, dryGain);
    if (v == end) return;
    bassReplay bass(split, v - lat);
    for (; v < end; ++v) mixSample(out, x, v, bass.next(), wetGain, dryGain);
  });
  return out;
}

}  // namespace valix
