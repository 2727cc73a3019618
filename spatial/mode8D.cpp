#include "spatial/mode8D.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "audio/energy.h"
#include "audio/peak.h"
#include "dsp/conv2.h"
#include "dsp/frameSource.h"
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

// Adds the bass line, delayed by lat samples, to both ears over output samples [begin, end):
// it reaches them unmoved, aligned with the frontal response's main peak. The window holds the
// bands from at least lat samples before begin (or from the render's start) to end.
void addBassLine(stereo& out, const bandWindow& w, std::size_t begin, std::size_t end,
                 std::size_t lat) {
  const std::size_t from = std::clamp(lat, begin, end);
  const float* b = w.bass.data() + (from - lat - w.begin);
  for (auto& ch : out.ch) {
    float* y = ch.data() + from;
    for (std::size_t k = 0; k < end - from; ++k) y[k] += b[k];
  }
}

// Reads input frames [begin, min(end, its length)) into held (sized for windowFrames frames on
// first use); returns how many there are.
std::size_t readInput(stereo& held, const frameSource& x, std::size_t begin, std::size_t end) {
  for (auto& ch : held.ch) ch.resize(windowFrames);
  const std::size_t inside = std::clamp(x.frames(), begin, end) - begin;
  x.read(begin, inside, held.ch[0].data(), held.ch[1].data());
  return inside;
}

// The final mix over output samples [begin, end) (at most windowFrames) of both ears, in place:
// the rendering (moving sources, bass line, reverberation) scaled, plus the dry input where it
// lies, read into held.
void mixDry(stereo& out, const frameSource& x, stereo& held, std::size_t begin, std::size_t end,
            double wetGain, double dryGain) {
  const std::size_t dryEnd = begin + readInput(held, x, begin, end);
  for (int u = 0; u < 2; ++u) {
    float* y = out.ch[u].data();
    const float* dry = held.ch[u].data();
    for (std::size_t v = begin; v < dryEnd; ++v)
      y[v] = static_cast<float>(y[v] * wetGain + dry[v - begin] * dryGain);
    for (std::size_t v = dryEnd; v < end; ++v) y[v] = static_cast<float>(y[v] * wetGain);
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

// The reverberation tail of ear u: the channels' mean reaches it through level · this tail. The
// halving and the level ride on the tail, so that the channels' sum is what goes through it.
std::vector<double> reverbTail(int rateHz, int u, double level) {
  std::vector<double> tail =
      reverb(rateHz, reverbSeed + static_cast<std::uint64_t>(u), reverbSeconds);
  for (double& v : tail) v *= level / 2;
  return tail;
}

}  // namespace

double loudnessGain(double inEnergy, double bassEnergy, double movingEnergy) {
  return std::min(std::sqrt(inEnergy / (bassEnergy + movingEnergy + energyFloor)), maxGain);
}

stereo mode8D(int rateHz, const stereo& x, const opts& o) {
  return mode8D(rateHz, x, o, processorCount());
}

stereo mode8D(int rateHz, const stereo& x, const opts& o, unsigned workers, progress* sink,
              double* peak) {
  return mode8D(rateHz, spanSource(x.ch[0], x.ch[1]), o, workers, sink, peak);
}

stereo mode8D(int rateHz, const frameSource& x, const opts& o, unsigned workers, progress* sink,
              double* peak) {
  const hrtfSet set = headSet(rateHz, o);
  // Shared by the workers: the responses they blend at every block edge.
  const hrtfFloats floats = toFloats(set);
  const std::size_t inFrames = x.frames();
  const std::size_t frames = static_cast<std::size_t>(tailSeconds * rateHz) + inFrames;
  const std::size_t stretches = (frames + windowFrames - 1) / windowFrames;
  auto stretch = [&](std::size_t c) {
    return std::pair{c * windowFrames, std::min(frames, (c + 1) * windowFrames)};
  };
  const std::size_t lat = bassLatency(set);
  const bool room = o.room > 0;

  // One pool of tasks taken in order from a shared counter: tasks 0 and 1 make the
  // reverberation's tails, then one task per stretch of windowFrames samples recomputes the bands
  // around it, renders the moving sources there and adds the bass line. The bands' filters run
  // through the signal once, stretch after stretch: each stretch's window starts from the mark
  // that the window before it handed over on its way, and hands over the next one, so that the
  // rest of a stretch's work overlaps the next stretch's. Stretches start on block boundaries,
  // and each one's energies are kept apart and summed in order, so nothing depends on the number
  // of workers. The output is not cleared: the stretches write every sample of it.
  bandSplit split = newSplit(rateHz, x, o.bass, frames);
  stereo out;
  for (auto& ch : out.ch) ch.resize(frames);
  // Stretches whose first mark is known; `failed` once a stretch failed before handing over,
  // so that the ones waiting for it stop waiting.
  constexpr std::size_t failed = static_cast<std::size_t>(-1);
  std::atomic<std::size_t> startable{1};
  std::array<std::vector<double>, 2> tails;
  // Energies of the moving sources (which the output holds before the bass line is added), of
  // the bass line and of the input, stretch by stretch.
  struct stretchEnergies {
    double moving = 0, bass = 0, input = 0;
  };
  std::vector<stretchEnergies> energies(stretches);
  std::vector<std::optional<blockScratch>> scratch(std::max(1u, workers));
  // Each worker's stretch of the input, read where the input lies.
  std::vector<stereo> inputs(std::max(1u, workers));
  constexpr std::size_t firstStretch = 2;
  progressCounter counted({sink, "rendu 8D"}, stretches);
  shareWork(firstStretch + stretches, workers, [&](std::size_t task, unsigned worker) {
    if (task < firstStretch) {
      const int u = static_cast<int>(task);
      if (room) tails[u] = reverbTail(rateHz, u, o.room * reverbLevel);
      return;
    }
    const std::size_t c = task - firstStretch;
    std::size_t d = startable;
    for (; d <= c; d = startable) startable.wait(d);
    if (d == failed) return;  // the failure reaches the caller through the task that failed
    bool handedOver = c + 1 == stretches;
    try {
      if (!scratch[worker]) scratch[worker] = newBlockScratch(set);
      blockScratch& s = *scratch[worker];
      const auto [begin, end] = stretch(c);
      const auto [from, to] = windowOf(s, begin, end, frames);
      if (handedOver) {
        fillWindow(s.window, split, from, to);
      } else {
        const auto [next, nextEnd] = stretch(c + 1);
        fillWindow(s.window, split, from, to,
                   windowOf(s, next, nextEnd, frames).first / splitMarkFrames, [&] {
                     handedOver = true;
                     startable = c + 2;
                     startable.notify_all();
                   });
      }
      renderWindow(s, out, begin, end, frames, set, floats, o);
      stretchEnergies& e = energies[c];
      e.moving = energy(out.ch[0], begin, end) + energy(out.ch[1], begin, end);
      e.bass = energy(s.window.bass, begin - s.window.begin, end - s.window.begin);
      stereo& held = inputs[worker];
      const std::size_t inside = readInput(held, x, begin, end);
      e.input = energy(held.ch[0], 0, inside) + energy(held.ch[1], 0, inside);
      // The window reaches back past lat samples before the stretch.
      addBassLine(out, s.window, begin, end, lat);
      counted.advance();
    } catch (...) {
      if (!handedOver) {
        startable = failed;
        startable.notify_all();
      }
      throw;
    }
  });
  counted.finish();
  scratch.clear();
  // The workers' band windows are gone: give their memory back.
  malloc_trim(0);

  if (room)
    convSumAdd(x, {tails[0], tails[1]}, out.ch[0], out.ch[1], workers, {sink, "réverbération"});
  stretchEnergies sum;
  for (const stretchEnergies& e : energies) {
    sum.moving += e.moving;
    sum.bass += e.bass;
    sum.input += e.input;
  }
  const double g = loudnessGain(sum.input, sum.bass, sum.moving);
  const double wetGain = o.wet * g;
  const double dryGain = 1 - o.wet;
  // Each stretch's peak is read while the stretch is still in cache.
  std::vector<double> peaks(stretches);
  shareWork(stretches, workers, [&](std::size_t c, unsigned worker) {
    const auto [begin, end] = stretch(c);
    mixDry(out, x, inputs[worker], begin, end, wetGain, dryGain);
    if (peak) peaks[c] = peakOf(out, begin, end - begin);
  });
  if (peak) *peak = largestPeak(peaks);
  return out;
}

}  // namespace valix
