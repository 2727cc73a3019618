#include "analysis/reference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "analysis/refframes.h"
#include "dsp/cpuClones.h"
#include "dsp/realFFT.h"
#include "dsp/workers.h"

namespace valix {

namespace {

// The search covers the range where sustained notes and their first harmonics lie.
constexpr double kLowestHz = 60;
constexpr double kHighestHz = 2000;
// Peak threshold: this many times the median magnitude, this share of the frame's maximum,
// and the peak height of a sine of amplitude 1e-4 through the window (1e-4 · N · 0.25).
constexpr double kMedianFactor = 8;
constexpr double kMaxShare = 0.05;
constexpr double kFloorPerSample = 1.0 / 40000;
// Peaks turned into observations per frame, strongest first.
constexpr std::size_t kPeaksPerFrame = 12;
// Keeps logarithms of empty bins finite.
constexpr double kTiny = 1e-12;
// Steady-note filter: share of the frames, observations, interquartile range in cents.
constexpr double kMinPresence = 0.08;
constexpr std::size_t kMinCount = 4;
constexpr double kMaxSpreadCents = 14;
// Notes whose deviations lie this close (cents) vote together.
constexpr double kClusterCents = 5;
// Width (cents) of the penalty that an unsteady note pays in its weight.
constexpr double kSpreadScaleCents = 6;
// Passages whose A differ by more than this (cents) make the tuning "vary".
constexpr double kVaryCents = 7;
// A segment needs this many frames with peaks to be measured on its own.
constexpr std::int64_t kMinSegmentFrames = 20;
// Frames that a worker takes at once: few enough that the workers end together.
constexpr std::size_t kFramesPerItem = 25;

// One note kept by the estimate.
struct steady {
  int note = 0;
  double cents = 0;     // median deviation
  double spread = 0;    // interquartile range of the deviations
  double presence = 0;  // observations ÷ frames
  double wght = 0;      // weight in the consensus
};

// Keeps the note if it is present often and steadily enough.
bool keep(int note, const std::vector<seen>& list, std::int64_t frames, int part,
          std::vector<double>& devs, steady& out) {
  devs.clear();
  for (const seen& s : list)
    if (part < 0 || s.part == part) devs.push_back(s.cents);
  const std::size_t c = devs.size();
  const double presence = static_cast<double>(c) / static_cast<double>(frames);
  if (presence < kMinPresence || c < kMinCount) return false;
  std::sort(devs.begin(), devs.end());
  const double h = static_cast<double>(c - 1);
  const auto at = [&](double share) { return devs[static_cast<std::size_t>(share * h)]; };
  const double spread = at(0.75) - at(0.25);
  if (spread > kMaxSpreadCents) return false;
  const double penalty = spread / kSpreadScaleCents;
  out = {note, at(0.5), spread, presence, presence * presence * std::exp(-penalty * penalty)};
  return true;
}

// The notes that one analysis frame holds, in the order its peaks give them.
struct frameNotes {
  bool peaks = false;  // the frame has peaks above its threshold, so it counts in the shares
  int part = 0;        // its five-minute segment
  std::size_t noted = 0;
  std::array<std::pair<int, seen>, kPeaksPerFrame> notes{};
};

// Records the frame's observations from its peaks (bins, strongest first).
void observe(std::span<const std::size_t> peaks, std::span<const double> mag, double binHz,
             int part, frameNotes& found) {
  found.peaks = true;
  found.part = part;
  const auto noted = [&found] { return found.notes.begin() + found.noted; };
  for (std::size_t k : peaks.first(std::min(peaks.size(), kPeaksPerFrame))) {
    const double u = std::log(mag[k - 1] + kTiny);
    const double v = std::log(mag[k]);
    const double w = std::log(mag[k + 1] + kTiny);
    const double d = u - 2 * v + w;
    const double delta = d < 0 ? 0.5 * (u - w) / d : 0;
    const double semitones = 12 * std::log2((static_cast<double>(k) + delta) * binHz / 440);
    const int q = static_cast<int>(std::round(semitones));
    if (std::find_if(found.notes.begin(), noted(), [q](const auto& n) { return n.first == q; }) !=
        noted())
      continue;
    found.notes[found.noted++] = {q, {(semitones - q) * 100, mag[k], part}};
  }
}

// x = window · (left + right) / 2, the frame as the transform takes it. No product is added
// to anything, so the wider copies round exactly as the baseline one.
VALIX_CLONES_AVX2_AVX512
void windowedMono(const double* window, const float* left, const float* right, std::size_t n,
                  double* x) {
  for (std::size_t k = 0; k < n; ++k) x[k] = window[k] * ((double{left[k]} + right[k]) * 0.5);
}

// What one thread needs to analyse frames: its transform and its spectrum buffers.
struct frameScratch {
  realFFT t;
  std::vector<double> mag;
  std::vector<double> ranked;
  std::vector<std::size_t> peaks;
};

}  // namespace

refResult estimate(const observations& seenByNote, std::int64_t frames, int part) {
  std::vector<steady> kept;
  std::vector<double> devs;
  double total = 0;
  if (frames <= 0) return {};
  // The map runs in ascending note order, so `kept` comes out sorted by note.
  for (const auto& [note, list] : seenByNote) {
    steady s;
    if (!keep(note, list, frames, part, devs, s)) continue;
    kept.push_back(s);
    total += s.wght;
  }
  if (kept.empty()) return {};

  const steady* best = nullptr;
  double bestWeight = 0, bestOffset = 0;
  std::size_t bestSize = 0;
  for (const steady& p : kept) {
    double weight = 0, moment = 0;
    std::size_t size = 0;
    for (const steady& q : kept) {
      if (std::fabs(q.cents - p.cents) > kClusterCents) continue;
      weight += q.wght;
      moment += (q.cents - p.cents) * q.wght;
      ++size;
    }
    if (best == nullptr || weight > bestWeight) {
      best = &p;
      bestWeight = weight;
      bestOffset = p.cents + moment / weight;
      bestSize = size;
    }
  }

  refResult r;
  r.La = 440 * std::exp2(bestOffset / 1200);
  r.Hz = 440 * std::exp2((best->note + best->cents / 100) / 12);
  r.Presence = best->presence;
  r.Spread = best->spread;
  const double share = bestWeight / total;
  if ((best->presence >= 0.6 && best->spread <= 5 && share >= 0.5) ||
      (bestSize >= 3 && share >= 0.7))
    r.Level = "bonne";
  else if (share >= 0.5 && best->spread <= 9)
    r.Level = "moyenne";
  else
    r.Level = "faible";
  return r;
}

refResult reference(int rateHz, const stereo& track) {
  const std::int64_t n = static_cast<std::int64_t>(track.frames());
  const refFrames layout = layFrames(rateHz, n);
  if (rateHz <= 0 || layout.count == 0) return {};
  const std::size_t size = static_cast<std::size_t>(layout.size);
  const double binHz = static_cast<double>(rateHz) / static_cast<double>(size);
  // The first bin stays above 0 so that its lower neighbour exists at any rate.
  const std::size_t lo = std::max<std::size_t>(static_cast<std::size_t>(kLowestHz / binHz), 1);
  const std::size_t hi = std::min(static_cast<std::size_t>(kHighestHz / binHz), size / 2 - 2);
  if (lo > hi) return {};
  const double floor = static_cast<double>(size) * kFloorPerSample;

  std::vector<double> window(size);
  for (std::size_t k = 0; k < size; ++k)
    window[k] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) /
                                     static_cast<double>(size));
  const std::span<const float> left = track.ch[0], right = track.ch[1];
  const std::size_t count = static_cast<std::size_t>(layout.count);
  std::vector<frameNotes> found(count);
  // Every frame is analysed on its own, so the workers share them out; the observations are
  // then gathered in frame order, as one thread would have made them.
  const unsigned workers =
      static_cast<unsigned>(std::min<std::size_t>(processorCount(), count / kFramesPerItem + 1));
  std::vector<frameScratch> scratch(workers);
  shareWork(
      (count + kFramesPerItem - 1) / kFramesPerItem, workers,
      [&](std::size_t item, unsigned worker) {
        frameScratch& s = scratch[worker];
        if (s.t.n == 0) {
          s.t = newRealFFT(size);
          s.mag.resize(hi + 2);
          s.ranked.resize(hi - lo + 1);
          s.peaks.reserve(hi - lo + 1);
        }
        const std::size_t last = std::min(count, (item + 1) * kFramesPerItem);
        for (std::size_t j = item * kFramesPerItem; j < last; ++j) {
          const auto start =
              static_cast<std::size_t>(frameStart(layout, n, static_cast<std::int64_t>(j)));
          windowedMono(window.data(), left.data() + start, right.data() + start, size,
                       samples(s.t).data());
          transform(s.t);
          std::vector<double>& mag = s.mag;
          for (std::size_t k = lo - 1; k <= hi + 1; ++k) mag[k] = std::sqrt(std::norm(bin(s.t, k)));

          std::copy(mag.begin() + static_cast<std::ptrdiff_t>(lo),
                    mag.begin() + static_cast<std::ptrdiff_t>(hi + 1), s.ranked.begin());
          const auto middle = s.ranked.begin() + static_cast<std::ptrdiff_t>(s.ranked.size() / 2);
          std::nth_element(s.ranked.begin(), middle, s.ranked.end());
          const double median = *middle;
          const double top = *std::max_element(s.ranked.begin(), s.ranked.end());
          const double thr = std::max({kMedianFactor * median, kMaxShare * top, floor});

          std::vector<std::size_t>& peaks = s.peaks;
          peaks.clear();
          for (std::size_t k = lo; k <= hi; ++k)
            if (mag[k] > thr && mag[k] > mag[k - 1] && mag[k] >= mag[k + 1]) peaks.push_back(k);
          if (peaks.empty()) continue;

          const auto strongest =
              peaks.begin() + static_cast<std::ptrdiff_t>(std::min(peaks.size(), kPeaksPerFrame));
          std::partial_sort(peaks.begin(), strongest, peaks.end(),
                            [&](std::size_t a, std::size_t b) { return mag[a] > mag[b]; });
          observe(peaks, mag, binHz, segmentOf(layout, static_cast<std::int64_t>(j)), found[j]);
        }
      });

  std::vector<std::int64_t> segmentFrames(static_cast<std::size_t>(layout.segments));
  std::int64_t counted = 0;
  observations seenByNote;
  for (const frameNotes& f : found) {
    if (!f.peaks) continue;
    ++counted;
    ++segmentFrames[static_cast<std::size_t>(f.part)];
    for (std::size_t i = 0; i < f.noted; ++i)
      seenByNote[f.notes[i].first].push_back(f.notes[i].second);
  }
  if (counted == 0) return {};

  refResult overall = estimate(seenByNote, counted, -1);
  if (layout.segments > 1) {
    double lowest = 1000, highest = -1000;
    for (int s = 0; s < static_cast<int>(layout.segments); ++s) {
      const std::int64_t frames = segmentFrames[static_cast<std::size_t>(s)];
      if (frames < kMinSegmentFrames) continue;
      const refResult r = estimate(seenByNote, frames, s);
      if (r.Level == "faible") continue;
      const double offset = 1200 * std::log2(r.La / 440);
      lowest = std::min(lowest, offset);
      highest = std::max(highest, offset);
    }
    overall.Varies = highest - lowest > kVaryCents;
    if (overall.Varies && overall.Level == "bonne") overall.Level = "moyenne";
  }
  return overall;
}

double levelScore(const std::string& level) {
  if (level == "bonne") return 1;
  if (level == "moyenne") return 0.5;
  return 0;
}

json toJSON(const refResult& r) {
  json j = json::object();
  j["la"] = r.La;
  j["level"] = r.Level;
  j["hz"] = r.Hz;
  j["presence"] = r.Presence;
  j["spread"] = r.Spread;
  j["varies"] = r.Varies;
  return j;
}

}  // namespace valix
