#pragma once
#include <array>
#include <cstddef>
#include <vector>

#include "audio/stereo.h"
#include "dsp/biquad.h"

namespace valix {

// The 8D mode's input split into what stays centred and what moves, over the render's length
// (input zero-padded for the tails):
//   bass line  = mean of the channels low-passed at the bass cut-off (zeros when it is off),
//   full band  = (channel − bass line)·0.7, one per channel,
//   high band  = full band − full band low-passed at 3500 Hz,
// each sample rounded to 32 bits. The bands are never held whole: a first pass keeps only the
// filters' states at regular marks, and any stretch is recomputed from the mark before it, to
// the bit the same values as one pass over the whole signal.

// Filter states just before one sample.
struct splitState {
  biquad bass;                    // bass-line low-pass
  std::array<biquad, 2> treble;   // each channel's 3500 Hz low-pass
};

// What it takes to recompute any stretch of the bands of one input.
struct bandSplit {
  const stereo* x = nullptr;      // the input; must outlive the split
  std::size_t frames = 0;         // render length, samples
  bool centred = false;           // a bass line exists
  std::vector<splitState> marks;  // state before sample m·splitMarkFrames
  double bassEnergy = 0;          // sum of squares of the (32-bit) bass line
};

// Samples between two kept filter states.
inline constexpr std::size_t splitMarkFrames = 4096;

// One pass over x (rate rateHz) padded to `frames` samples; bassHz ≤ 0 means no bass line.
bandSplit prepareSplit(int rateHz, const stereo& x, double bassHz, std::size_t frames);

// A recomputed stretch [begin, end) of both channels' full and high bands.
struct bandWindow {
  std::size_t begin = 0, end = 0;
  std::array<std::vector<float>, 2> full, high;  // index i holds sample begin + i
};

// Fills w with samples [begin, end) (end ≤ split.frames). Reuses w's arrays when large enough.
void fillWindow(bandWindow& w, const bandSplit& split, std::size_t begin, std::size_t end);

// The bass line's input at sample i: the mean of the channels, zero past the input.
inline double bassInput(const stereo& x, std::size_t i) {
  return i < x.frames() ? (x.ch[0][i] + x.ch[1][i]) / 2 : 0.0;
}

// Replays the bass line from its first sample, to the bit as the split computed it.
struct bassReplay {
  const bandSplit* split;
  biquad f;
  std::size_t i = 0;

  explicit bassReplay(const bandSplit& s) : split(&s), f(s.marks.front().bass) {}

  // The next sample of the bass line; zeros when the split has none.
  float next() {
    const double m = bassInput(*split->x, i++);
    return split->centred ? static_cast<float>(f.next(m)) : 0.0f;
  }
};

}  // namespace valix
