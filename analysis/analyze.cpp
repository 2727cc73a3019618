#include "analysis/analyze.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "analysis/tempo.h"
#include "dsp/biquad.h"

namespace valix {

namespace {

// Edges of the bass and treble shares, Hz.
constexpr double bassEdgeHz = 150;
constexpr double trebleEdgeHz = 4000;

double sumOfSquares(const std::vector<double>& x) {
  double sum = 0;
  for (const double v : x) {
    sum += v * v;
  }
  return sum;
}

// Level, crest factor and correlation of the channels, and the mid signal (L + R) / 2.
std::vector<double> levels(const stereo& track, analysis& a) {
  const channelData& left = track.ch[0];
  const channelData& right = track.ch[1];
  const std::size_t n = left.size();
  std::vector<double> mid(n);
  double peak = 0, sLL = 0, sRR = 0, sLR = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double l = left[i], r = right[i];
    mid[i] = (l + r) * 0.5;
    peak = std::max({peak, std::abs(l), std::abs(r)});
    sLL += l * l;
    sRR += r * r;
    sLR += l * r;
  }
  // An empty track reads as silence rather than 0 / 0.
  const double meanSquare = n > 0 ? (sLL + sRR) / (2 * static_cast<double>(n)) : 0;
  const double rms = 1e-9 + std::sqrt(meanSquare);
  a.Level = 20 * std::log10(rms);
  a.Crest = 20 * std::log10((peak + 1e-9) / rms);
  a.Correlation = sLR / (std::sqrt(sLL * sRR) + 1e-12);
  return mid;
}

// Bass and treble shares of the mid signal's energy. One filtered copy lives at a time; the
// treble part is formed in place in its low-passed copy.
void spectralShares(const std::vector<double>& mid, int rateHz, analysis& a) {
  const double energy = sumOfSquares(mid) + 1e-12;
  a.Bass = sumOfSquares(lowpass(mid, rateHz, bassEdgeHz)) / energy;
  std::vector<double> high = lowpass(mid, rateHz, trebleEdgeHz);
  for (std::size_t i = 0; i < high.size(); ++i) {
    high[i] = mid[i] - high[i];
  }
  a.Treble = sumOfSquares(high) / energy;
}

}  // namespace

analysis analyze(int rateHz, const stereo& track) {
  analysis a;
  a.Rate = rateHz;
  a.Seconds = rateHz > 0 ? static_cast<double>(track.frames()) / rateHz : 0;
  {
    const std::vector<double> mid = levels(track, a);
    spectralShares(mid, rateHz, a);
    const tempoFound t = tempo(mid, rateHz);
    a.Tempo = t.bpm;
    a.TempoConf = t.confidence;
  }
  a.Ref = reference(rateHz, track);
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
