#include "spatial/bandSplit.h"

#include <algorithm>

namespace valix {

namespace {

// Share of each channel that moves: leaves headroom for the bass line added back in the centre.
constexpr double movingLevel = 0.7;
// Above this the front/back treble contrast acts.
constexpr double trebleSplitHz = 3500;

// Advances all three filters by sample i; gives the bass line and both channels' full-band
// value and low-passed value.
struct splitSample {
  float bass;
  std::array<double, 2> full, low;
};

splitSample step(splitState& s, const stereo& x, bool centred, std::size_t i) {
  splitSample r{};
  r.bass = centred ? static_cast<float>(s.bass.next(bassInput(x, i))) : 0.0f;
  for (int c = 0; c < 2; ++c) {
    r.full[c] = ((i < x.frames() ? x.ch[c][i] : 0.0) - r.bass) * movingLevel;
    r.low[c] = s.treble[c].next(r.full[c]);
  }
  return r;
}

}  // namespace

bandSplit newSplit(int rateHz, const stereo& x, double bassHz, std::size_t frames) {
  bandSplit split;
  split.x = &x;
  split.frames = frames;
  split.centred = bassHz > 0;
  splitState s;
  if (split.centred) s.bass = newLowpass(rateHz, bassHz);
  s.treble = {newLowpass(rateHz, trebleSplitHz), newLowpass(rateHz, trebleSplitHz)};
  split.marks.resize(std::max<std::size_t>(1, (frames + splitMarkFrames - 1) / splitMarkFrames));
  split.marks.front() = s;
  return split;
}

void runSplit(bandSplit& split, const std::function<void(std::size_t known)>& known) {
  const stereo& x = *split.x;
  const std::size_t inFrames = x.frames();
  splitState s = split.marks.front();
  known(1);
  // The input's energy rides on the same pass, one sum per channel.
  std::array<double, 2> e{};
  for (std::size_t m = 0; m < split.marks.size(); ++m) {
    if (m > 0) {
      split.marks[m] = s;
      known(m + 1);
    }
    const std::size_t end = std::min(split.frames, (m + 1) * splitMarkFrames);
    for (std::size_t i = m * splitMarkFrames; i < end; ++i) {
      const float b = step(s, x, split.centred, i).bass;
      split.bassEnergy += static_cast<double>(b) * b;
      if (i < inFrames)
        for (int c = 0; c < 2; ++c) e[c] += double{x.ch[c][i]} * x.ch[c][i];
    }
  }
  split.inputEnergy = e[0] + e[1];
}

bandSplit prepareSplit(int rateHz, const stereo& x, double bassHz, std::size_t frames) {
  bandSplit split = newSplit(rateHz, x, bassHz, frames);
  runSplit(split, [](std::size_t) {});
  return split;
}

void fillWindow(bandWindow& w, const bandSplit& split, std::size_t begin, std::size_t end) {
  w.begin = begin;
  w.end = end;
  for (int c = 0; c < 2; ++c) {
    if (w.full[c].size() < end - begin) w.full[c].resize(end - begin);
    if (w.high[c].size() < end - begin) w.high[c].resize(end - begin);
  }
  const std::size_t mark = begin / splitMarkFrames;
  splitState s = split.marks[mark];
  for (std::size_t i = mark * splitMarkFrames; i < begin; ++i) step(s, *split.x, split.centred, i);
  for (std::size_t i = begin; i < end; ++i) {
    const splitSample r = step(s, *split.x, split.centred, i);
    for (int c = 0; c < 2; ++c) {
      w.full[c][i - begin] = static_cast<float>(r.full[c]);
      w.high[c][i - begin] = static_cast<float>(r.full[c] - r.low[c]);
    }
  }
}

}  // namespace valix
