#include "spatial/mode8D.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "dsp/conv.h"
#include "dsp/reverb.h"
#include "dsp/workers.h"
#include "spatial/bands8D.h"
#include "spatial/blockRenderer.h"
#include "spatial/hrtf.h"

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
// Input frames per partial convolution of the reverberation: bounds its scratch memory to a
// few MiB whatever the track's length.
constexpr std::size_t reverbChunkFrames = std::size_t{1} << 20;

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
void renderMoving(stereo& out, const bands8D& bands, const hrtfSet& set, const opts& o,
                  unsigned workers) {
  const std::size_t frames = out.frames();
  const std::size_t blocks = frames / blockFrames;
  if (blocks == 0) {
    renderBlocks(out, 0, frames, bands, set, o);
    return;
  }
  splitWork(blocks, workers, [&](std::size_t first, std::size_t last) {
    // The last range also takes the incomplete block at the end.
    const std::size_t end = last == blocks ? frames : last * blockFrames;
    renderBlocks(out, first * blockFrames, end, bands, set, o);
  });
}

// y += gain · (mean of x's channels convolved with tail), cut to y's length. The input is
// convolved piecewise and the pieces' tails overlap-added, so no full-length copy is made.
void addReverb(std::vector<double>& y, const stereo& x, std::span<const double> tail, double gain) {
  const std::size_t inFrames = x.frames();
  std::vector<double> mid;
  for (std::size_t s = 0; s < inFrames; s += reverbChunkFrames) {
    const std::size_t n = std::min(reverbChunkFrames, inFrames - s);
    mid.resize(n);
    for (std::size_t i = 0; i < n; ++i) mid[i] = (x.ch[0][s + i] + x.ch[1][s + i]) / 2;
    const std::vector<double> r = conv(mid, tail);
    const std::size_t count = std::min(r.size(), y.size() - s);
    for (std::size_t i = 0; i < count; ++i) y[s + i] += gain * r[i];
  }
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

  bands8D bands = splitBands(rateHz, x, o.bass, frames);
  stereo out;
  for (auto& c : out.ch) c.assign(frames, 0.0);
  const std::size_t lat = bassLatency(set);
  renderMoving(out, bands, set, o, workers);

  const double g = loudnessGain(energy(x.ch[0]) + energy(x.ch[1]), bands.bassEnergy,
                                energy(out.ch[0]) + energy(out.ch[1]));
  for (int c = 0; c < 2; ++c) {
    bands.full[c] = {};
    bands.high[c] = {};
  }
  malloc_trim(0);

  // One ear after the other, each finished before the next one's reverberation is made, so
  // that at most one tail's scratch exists at a time.
  for (int u = 0; u < 2; ++u) {
    std::vector<double>& y = out.ch[u];
    for (std::size_t v = lat; v < frames; ++v) y[v] += bands.bass[v - lat];
    if (o.room > 0) addReverb(y, x, reverb(rateHz, reverbSeed + u, reverbSeconds), o.room * reverbLevel);
    const std::vector<double>& dry = x.ch[u];
    const double wetGain = o.wet * g;
    const double dryGain = 1 - o.wet;
    for (std::size_t v = 0; v < frames; ++v) y[v] = y[v] * wetGain + (v < inFrames ? dry[v] : 0.0) * dryGain;
  }
  return out;
}
