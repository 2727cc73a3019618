#include "analysis/analyze.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "analysis/tempo.h"
#include "dsp/biquad.h"
#include "dsp/workers.h"

namespace valix {

namespace {

// Edges of the bass and treble shares, Hz.
constexpr double bassEdgeHz = 150;
constexpr double trebleEdgeHz = 4000;

// Everything the measures other than the A read from the samples, gathered in one pass.
struct sums {
  double peak = 0;                   // largest magnitude of either channel
  double sLL = 0, sRR = 0, sLR = 0;  // channel products
  double mid = 0;                    // energy of the mid signal (L + R) / 2
  double bass = 0;                   // … of its part below bassEdgeHz
  double treble = 0;                 // … of its part above trebleEdgeHz
  std::vector<double> tempoBlocks;   // … of each block that the tempo reads
};

// One pass over the track: every sum adds its terms in the track's order, so the measures are
// those of a pass per measure over a mid signal held whole, without holding it.
sums sumsOf(int rateHz, const stereo& track) {
  const channelData& left = track.ch[0];
  const channelData& right = track.ch[1];
  const std::size_t n = left.size();
  const tempoBlocks blocks = tempoBlocksOf(n, rateHz);
  const std::size_t tempoEnd = blocks.hop * blocks.count;
  biquad low = newLowpass(rateHz, bassEdgeHz);
  biquad belowTreble = newLowpass(rateHz, trebleEdgeHz);
  sums s;
  s.tempoBlocks.assign(blocks.count, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double l = left[i], r = right[i];
    const double m = (l + r) * 0.5;
    s.peak = std::max({s.peak, std::abs(l), std::abs(r)});
    s.sLL += l * l;
    s.sRR += r * r;
    s.sLR += l * r;
    s.mid += m * m;
    const double b = low.next(m);
    s.bass += b * b;
    const double t = m - belowTreble.next(m);
    s.treble += t * t;
    if (i < tempoEnd) s.tempoBlocks[i / blocks.hop] += m * m;
  }
  return s;
}

// Level, crest factor and correlation of the channels.
void levels(const sums& s, std::size_t frames, analysis& a) {
  // An empty track reads as silence rather than 0 / 0.
  const double meanSquare = frames > 0 ? (s.sLL + s.sRR) / (2 * static_cast<double>(frames)) : 0;
  const double rms = 1e-9 + std::sqrt(meanSquare);
  a.Level = 20 * std::log10(rms);
  a.Crest = 20 * std::log10((s.peak + 1e-9) / rms);
  a.Correlation = s.sLR / (std::sqrt(s.sLL * s.sRR) + 1e-12);
}

}  // namespace

analysis analyze(int rateHz, const stereo& track) {
  analysis a;
  a.Rate = rateHz;
  a.Seconds = rateHz > 0 ? static_cast<double>(track.frames()) / rateHz : 0;
  // The pass follows filter chains on one processor; the A's transforms take the others.
  sums s;
  runRanges(2, 1, [&](std::size_t task, std::size_t) {
    if (task == 0)
      s = sumsOf(rateHz, track);
    else
      a.Ref = reference(rateHz, track);
  });
  levels(s, track.frames(), a);
  const double energy = s.mid + 1e-12;
  a.Bass = s.bass / energy;
  a.Treble = s.treble / energy;
  const tempoFound t = tempoOfBlocks(s.tempoBlocks, rateHz);
  a.Tempo = t.bpm;
  a.TempoConf = t.confidence;
  a.La = a.Ref.La;
  a.LaConf = levelScore(a.Ref.Level);
  a.recommend();
  return a;
}

json toJSON(const analysis& a) {
  json j = json::object();
  j["seconds"] = a.Seconds;
  j["rate"] = a.Rate;
  j["level"] = a.Level;
  j["crest"] = a.Crest;
  j["correlation"] = a.Correlation;
  j["bass"] = a.Bass;
  j["treble"] = a.Treble;
  j["tempo"] = a.Tempo;
  j["tempoConf"] = a.TempoConf;
  j["la"] = a.La;
  j["laConf"] = a.LaConf;
  j["d3"] = tableJSON(a.D3);
  j["d8"] = tableJSON(a.D8);
  j["notes"] = a.Notes;
  j["hrtf"] = a.HRTF;
  j["ref"] = toJSON(a.Ref);
  return j;
}

}  // namespace valix
