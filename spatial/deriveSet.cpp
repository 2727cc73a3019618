#include "spatial/deriveSet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "dsp/largeBlocks.h"
#include "dsp/resample.h"
#include "dsp/workers.h"
#include "spatial/coarseAlign.h"
#include "spatial/fineEq.h"
#include "spatial/gridFill.h"
#include "spatial/sofaRead.h"
#include "spatial/storedGrid.h"

namespace valix {

namespace {

// Kept before the earliest main peak when a measured response is cut to measuredTaps samples:
// 2.9 ms, well over any onset's lead on its peak.
constexpr std::size_t peakLeadSamples = 128;
// Responses whose power spectra one task sums, in order: a fixed grouping keeps the sum, and
// with it the whole set, independent of the number of workers. Even, so that no pair is split.
constexpr std::size_t powerGroup = 64;
// Half the resampler's kernel, in samples at the lower rate (32 zero crossings), and a little
// more: a response cut that far beyond the samples kept converts them as the whole one would.
constexpr std::size_t kernelReach = 34;
constexpr double onsetGrid = 8;  // onsets are in eighths of a sample

// One measured response that the rings use: direction, ear, and its total share in them.
struct usedResponse {
  std::size_t direction = 0;
  int ear = 0;
  double weight = 0;
};

double energy(std::span<const double> h) {
  double e = 0;
  for (double v : h) e += v * v;
  return e;
}

// Where the samples of direction d, ear k start in m.ir.
std::size_t irStart(const measuredSet& m, std::size_t d, int k) {
  return (2 * d + static_cast<std::size_t>(k)) * m.taps;
}

std::size_t delayOf(const measuredSet& m, const usedResponse& u) {
  return static_cast<std::size_t>(
      std::lround(m.delaySamples[2 * u.direction + static_cast<std::size_t>(u.ear)]));
}

// First sample to keep at the stored rate: peakLeadSamples before the earliest main peak.
std::size_t firstKept(const measuredSet& m, const std::vector<usedResponse>& used) {
  std::size_t earliest = std::numeric_limits<std::size_t>::max();
  for (const usedResponse& u : used) {
    const float* x = m.ir.data() + irStart(m, u.direction, u.ear);
    const std::size_t peak = static_cast<std::size_t>(
        std::max_element(x, x + m.taps,
                         [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
        x);
    earliest = std::min(earliest, peak + delayOf(m, u));
  }
  const auto atStored = static_cast<std::size_t>(static_cast<double>(earliest) * storedRateHz /
                                                 static_cast<double>(m.rateHz));
  return atStored > peakLeadSamples ? atStored - peakLeadSamples : 0;
}

// Every used response at the stored rate, measuredTaps samples from `first` on, into out (one
// response after the other).
void atStoredRate(const measuredSet& m, const std::vector<usedResponse>& used, std::size_t first,
                  unsigned workers, std::span<double> out) {
  std::optional<resampler> convert;
  if (m.rateHz != storedRateHz) convert.emplace(m.rateHz, storedRateHz);
  const double ratio = static_cast<double>(m.rateHz) / storedRateHz;
  // Source samples needed: up to the last kept one, and the kernel's reach beyond it.
  const auto needed = static_cast<std::size_t>(std::ceil(
      static_cast<double>(first + measuredTaps) * ratio + kernelReach * std::max(ratio, 1.0)));
  splitWork(used.size(), workers, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const usedResponse& u = used[i];
      const float* x = m.ir.data() + irStart(m, u.direction, u.ear);
      const std::size_t delay = delayOf(m, u);
      std::vector<double> source(std::min(needed, delay + m.taps), 0.0);
      for (std::size_t t = delay; t < source.size(); ++t) source[t] = x[t - delay];
      if (convert) source = (*convert)(std::move(source), 1);
      const std::span<double> kept = out.subspan(i * measuredTaps, measuredTaps);
      for (std::size_t t = 0; t < measuredTaps; ++t)
        kept[t] = first + t < source.size() ? source[first + t] : 0.0;
    }
  });
}

}  // namespace

result<derivedSet> deriveSet(const measuredSet& m, bool mirrored, unsigned workers) {
  const std::vector<std::vector<sourceWeight>> grid = fillGrid(m);
  const int ears = mirrored ? 1 : 2;

  // The measured responses that the rings take, in the order the rings first name them.
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> usedIndex(2 * m.directions(), none);
  std::vector<usedResponse> used;
  derivedSet out;
  for (const auto& parts : grid) {
    if (parts.size() > 1) ++out.interpolated;
    for (int k = 0; k < ears; ++k)
      for (const sourceWeight& p : parts) {
        std::size_t& index = usedIndex[2 * p.measured + static_cast<std::size_t>(k)];
        if (index == none) {
          index = used.size();
          used.push_back({p.measured, k, 0.0});
        }
        used[index].weight += p.weight;
      }
  }

  // The arrays of the stages below, in one block: on a machine where a first touch of a page is
  // slow, the faults of one array per response would cost more than the arithmetic on them.
  const std::size_t usedCount = used.size();
  const std::size_t slots = grid.size() * static_cast<std::size_t>(ears);
  std::vector<double, uninitialised<double>> store(usedCount * (measuredTaps + storedTaps) +
                                                   2 * slots * storedTaps);
  const std::span<double> responses(store.data(), usedCount * measuredTaps);
  const std::span<double> taps(responses.data() + responses.size(), usedCount * storedTaps);
  // One trimmed response and its equalised version per ring direction and ear: slot g·ears + k.
  const std::span<double> trimmed(taps.data() + taps.size(), slots * storedTaps);
  const std::span<double> h(trimmed.data() + trimmed.size(), slots * storedTaps);
  auto tapsOf = [](std::span<double> all, std::size_t i) {
    return all.subspan(i * storedTaps, storedTaps);
  };

  atStoredRate(m, used, firstKept(m, used), workers, responses);

  // Coarse stage: the equaliser from the mean power that the rings see, then every response
  // aligned through it. The aligner takes the responses two by two, in fixed pairs.
  coarseAligner coarse;
  std::vector<coarseAligner::scratch> scratch(std::max(workers, 1u));
  for (auto& s : scratch) s = coarse.newScratch();
  auto pairAt = [&](std::size_t i) { return std::min<std::size_t>(2, usedCount - i); };
  std::vector<double> weight(usedCount);
  for (std::size_t i = 0; i < usedCount; ++i) weight[i] = used[i].weight;
  const std::size_t groups = (usedCount + powerGroup - 1) / powerGroup;
  std::vector<std::vector<double>> partial(groups, std::vector<double>(coarse.powerBins(), 0.0));
  shareWork(groups, workers, [&](std::size_t g, unsigned w) {
    for (std::size_t i = g * powerGroup; i < std::min(usedCount, (g + 1) * powerGroup); i += 2)
      coarse.addPower(responses.subspan(i * measuredTaps, pairAt(i) * measuredTaps),
                      std::span(weight).subspan(i, pairAt(i)), partial[g], scratch[w]);
  });
  std::vector<double> powerSum(coarse.powerBins(), 0.0);
  double totalWeight = 0;
  for (const auto& p : partial)
    for (std::size_t k = 0; k < p.size(); ++k) powerSum[k] += p[k];
  for (const usedResponse& u : used) totalWeight += u.weight;
  coarse.setEqualiser(powerSum, totalWeight);
  std::vector<long> onsetPoints(usedCount);
  shareWork((usedCount + 1) / 2, workers, [&](std::size_t pair, unsigned w) {
    const std::size_t i = 2 * pair, n = pairAt(i);
    coarse.align(responses.subspan(i * measuredTaps, n * measuredTaps),
                 std::span(onsetPoints).subspan(i, n), taps.subspan(i * storedTaps, n * storedTaps),
                 scratch[w]);
  });

  // The ring directions blended from the aligned responses, onsets and taps alike.
  std::fill(trimmed.begin(), trimmed.end(), 0.0);
  std::vector<double> onset(slots, 0.0);
  for (std::size_t g = 0; g < grid.size(); ++g)
    for (int k = 0; k < ears; ++k) {
      const std::size_t s = g * static_cast<std::size_t>(ears) + static_cast<std::size_t>(k);
      const std::span<double> into = tapsOf(trimmed, s);
      for (const sourceWeight& p : grid[g]) {
        const std::size_t i = usedIndex[2 * p.measured + static_cast<std::size_t>(k)];
        onset[s] += p.weight * static_cast<double>(onsetPoints[i]);
        const std::span<double> from = tapsOf(taps, i);
        for (std::size_t t = 0; t < storedTaps; ++t) into[t] += p.weight * from[t];
      }
    }

  const fineEqualiser fine;
  const std::vector<double> correction = fine.design(trimmed);
  shareWork(slots, workers, [&](std::size_t s, unsigned) {
    fine.apply(tapsOf(trimmed, s), correction, tapsOf(h, s));
  });

  double frontEnergy = 0;
  for (int k = 0; k < ears; ++k)
    frontEnergy += energy(
        tapsOf(h, frontDirection * static_cast<std::size_t>(ears) + static_cast<std::size_t>(k)));
  frontEnergy /= ears;
  if (!(frontEnergy > 0) || !std::isfinite(frontEnergy)) return sofaRefusal("réponses muettes");
  const double scale = 1 / std::sqrt(frontEnergy);
  const double earliest = *std::min_element(onset.begin(), onset.end());

  hrtfSet& set = out.set;
  set.fs = storedRateHz;
  set.taps = static_cast<int>(storedTaps);
  std::size_t first = 0;
  for (const ringSpec& ring : rendererRings) {
    set.el.push_back(ring.elevationDeg);
    auto& directions = set.rings.emplace_back();
    const auto count = static_cast<std::size_t>(ring.count);
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t g = first + j;
      const std::array<std::size_t, 2> slot{g * static_cast<std::size_t>(ears),
                                            mirrored ? first + (count - j) % count : 2 * g + 1};
      dirIR& d = directions.emplace_back();
      for (std::size_t k = 0; k < 2; ++k) {
        d.delay[k] = (onset[slot[k]] - earliest) / onsetGrid;
        const std::span<double> from = tapsOf(h, slot[k]);
        d.h[k].resize(storedTaps);
        for (std::size_t t = 0; t < storedTaps; ++t) d.h[k][t] = from[t] * scale;
      }
    }
    first += count;
  }
  return out;
}

}  // namespace valix
