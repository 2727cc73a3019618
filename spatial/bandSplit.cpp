#include "spatial/bandSplit.h"

#include <algorithm>
#include <utility>

namespace valix {

namespace {

// Share of each channel that moves: leaves headroom for the bass line added back in the centre.
constexpr double movingLevel = 0.7;
// Above this the front/back treble contrast acts.
constexpr double trebleSplitHz = 3500;

// Both channels' values side by side, one vector register for the pair.
using channelPair = double __attribute__((vector_size(2 * sizeof(double))));

// The two channels' treble low-passes (the same section, each with its own state) stepped
// together, lane by lane the biquad's own arithmetic.
struct treblePair {
  double b0, a1, a2;
  channelPair z1, z2;

  treblePair(const biquad& f, const splitState& s)
      : b0(f.b0),
        a1(f.a1),
        a2(f.a2),
        z1{s.treble1[0], s.treble1[1]},
        z2{s.treble2[0], s.treble2[1]} {}

  channelPair next(channelPair x) {
    const channelPair y = b0 * x + z1;
    z1 = 2 * b0 * x - a1 * y + z2;
    z2 = b0 * x - a2 * y;
    return y;
  }

  void store(splitState& s) const {
    for (int c = 0; c < 2; ++c) {
      s.treble1[c] = z1[c];
      s.treble2[c] = z2[c];
    }
  }
};

// One sample of the split: the input, the bass line, and both channels' full-band value and
// low-passed value.
struct splitSample {
  channelPair in;
  float bass;
  channelPair full, low;
};

// Input frames read at a time by runFilters: small enough for the stack.
constexpr std::size_t readFrames = 1024;

// Advances the split's filters from the memories s over samples [from, to), handing each sample
// to use(i, sample), and leaves their memories in s. The filters are put together outside the
// loop, so that they stay in registers, and the input is read in short runs up to its end and as
// silence past it.
template <class user>
void runFilters(splitState& s, const bandSplit& split, std::size_t from, std::size_t to,
                user&& use) {
  const frameSource& x = *split.x;
  const bool centred = split.centred;
  biquad bass = split.bass;
  bass.z1 = s.bass1;
  bass.z2 = s.bass2;
  treblePair treble(split.treble, s);
  const auto step = [&](std::size_t i, double left, double right) {
    splitSample r;
    r.in = channelPair{left, right};
    r.bass = centred ? static_cast<float>(bass.next((left + right) / 2)) : 0.0f;
    r.full = (r.in - static_cast<double>(r.bass)) * movingLevel;
    r.low = treble.next(r.full);
    use(i, r);
  };
  float left[readFrames], right[readFrames];
  const std::size_t inside = std::clamp(x.frames(), from, to);
  std::size_t i = from;
  while (i < inside) {
    const std::size_t n = std::min(readFrames, inside - i);
    x.read(i, n, left, right);
    for (std::size_t k = 0; k < n; ++k) step(i + k, left[k], right[k]);
    i += n;
  }
  for (; i < to; ++i) step(i, 0.0, 0.0);
  s.bass1 = bass.z1;
  s.bass2 = bass.z2;
  treble.store(s);
}

// For a run whose samples are not kept.
void dropSample(std::size_t, const splitSample&) {}

// fillWindow's work, with an optional hand-off of mark k (none: no hand-off).
constexpr std::size_t noHandOff = static_cast<std::size_t>(-1);

void fill(bandWindow& w, const bandSplit& split, std::size_t begin, std::size_t end,
          splitState* handOff, std::size_t k, const std::function<void()>& handedOff) {
  w.begin = begin;
  w.end = end;
  const std::size_t n = end - begin;
  for (std::vector<float>* band : {&w.bass, &w.full[0], &w.full[1], &w.high[0], &w.high[1]})
    if (band->size() < n) band->resize(n);
  const auto keep = [&](std::size_t i, const splitSample& r) {
    const std::size_t j = i - begin;
    w.bass[j] = r.bass;
    for (int c = 0; c < 2; ++c) {
      w.full[c][j] = static_cast<float>(r.full[c]);
      w.high[c][j] = static_cast<float>(r.full[c] - r.low[c]);
    }
  };
  const std::size_t mark = begin / splitMarkFrames;
  splitState s = split.marks[mark];
  // The samples before begin are run through and dropped, the others kept; the hand-off sample
  // cuts whichever run it falls in.
  const std::size_t cut = k == noHandOff ? end : k * splitMarkFrames;
  const auto run = [&](std::size_t from, std::size_t to, auto&& use) {
    if (cut >= from && cut < to) {
      runFilters(s, split, from, cut, use);
      *handOff = s;
      handedOff();
      from = cut;
    }
    runFilters(s, split, from, to, use);
  };
  run(mark * splitMarkFrames, begin, dropSample);
  run(begin, end, keep);
}

// The split of x with every mark's place made and the first mark holding the fresh filters.
bandSplit freshSplit(int rateHz, std::shared_ptr<const frameSource> x, double bassHz,
                     std::size_t frames) {
  bandSplit split;
  split.x = std::move(x);
  split.frames = frames;
  split.centred = bassHz > 0;
  if (split.centred) split.bass = newLowpass(rateHz, bassHz);
  split.treble = newLowpass(rateHz, trebleSplitHz);
  // The first mark holds fresh filters' memories, zero.
  split.marks.resize(std::max<std::size_t>(1, (frames + splitMarkFrames - 1) / splitMarkFrames));
  return split;
}

}  // namespace

bandSplit newSplit(int rateHz, const stereo& x, double bassHz, std::size_t frames) {
  return freshSplit(rateHz, std::make_shared<spanSource>(x.ch[0], x.ch[1]), bassHz, frames);
}

bandSplit newSplit(int rateHz, const frameSource& x, double bassHz, std::size_t frames) {
  // Not owned: the caller keeps the input alive.
  return freshSplit(rateHz, std::shared_ptr<const frameSource>(&x, [](const frameSource*) {}),
                    bassHz, frames);
}

void fillWindow(bandWindow& w, const bandSplit& split, std::size_t begin, std::size_t end) {
  fill(w, split, begin, end, nullptr, noHandOff, {});
}

void fillWindow(bandWindow& w, bandSplit& split, std::size_t begin, std::size_t end, std::size_t k,
                const std::function<void()>& handedOff) {
  fill(w, split, begin, end, &split.marks[k], k, handedOff);
}

}  // namespace valix
