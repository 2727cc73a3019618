#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "audio/stereo.h"
#include "dsp/biquad.h"
#include "dsp/frameSource.h"

namespace valix {

// The 8D mode's input split into what stays centred and what moves, over the render's length
// (input zero-padded for the tails):
//   bass line  = mean of the channels low-passed at the bass cut-off (zeros when it is off),
//   full band  = (channel − bass line)·0.7, one per channel,
//   high band  = full band − full band low-passed at 3500 Hz,
// each sample rounded to 32 bits. The bands are never held whole: the filters' states are kept
// at regular marks, and any stretch is recomputed from the mark before it, to the bit the same
// values as one pass over the whole signal.

// The filters' memories just before one sample (their coefficients are the split's own): a mark
// costs 48 bytes, under a tenth of a byte per sample of the render.
struct splitState {
  double bass1 = 0, bass2 = 0;                  // bass-line low-pass
  std::array<double, 2> treble1{}, treble2{};   // each channel's 3500 Hz low-pass
};

// What it takes to recompute any stretch of the bands of one input.
struct bandSplit {
  std::shared_ptr<const frameSource> x;  // the input, read where it lies
  std::size_t frames = 0;         // render length, samples
  bool centred = false;           // a bass line exists
  biquad bass, treble;            // the low-passes' coefficients; their memories are the marks'
  std::vector<splitState> marks;  // state before sample m·splitMarkFrames, sized up front
};

// Samples between two kept filter states: a stretch recomputed from the mark before it runs the
// filters over at most this many samples that it does not keep.
inline constexpr std::size_t splitMarkFrames = 512;

// Sets the split of x (rate rateHz, held by the split's own reference to its channels, which must
// outlive it) padded to `frames` samples up, with every mark's place made
// and the first mark holding the fresh filters; bassHz ≤ 0 means no bass line. The other marks
// are filled as windows hand them over (see fillWindow).
bandSplit newSplit(int rateHz, const stereo& x, double bassHz, std::size_t frames);

// The same over an input read stretch by stretch; x must outlive the split.
bandSplit newSplit(int rateHz, const frameSource& x, double bassHz, std::size_t frames);

// A recomputed stretch [begin, end) of the bass line and of both channels' full and high bands.
struct bandWindow {
  std::size_t begin = 0, end = 0;
  std::vector<float> bass;                       // index i holds sample begin + i
  std::array<std::vector<float>, 2> full, high;  // likewise
};

// Fills w with samples [begin, end) (end ≤ split.frames), from the mark before begin, which must
// hold its state. Reuses w's arrays when large enough.
void fillWindow(bandWindow& w, const bandSplit& split, std::size_t begin, std::size_t end);

// The same, handing mark k over on the way: stores the state before sample k·splitMarkFrames
// (after the mark fillWindow starts from, before end) into split.marks[k], then calls
// handedOff(), so that a window starting from that mark can be filled on another thread while
// this one goes on. Other threads may read the split's other marks meanwhile.
void fillWindow(bandWindow& w, bandSplit& split, std::size_t begin, std::size_t end, std::size_t k,
                const std::function<void()>& handedOff);

}  // namespace valix
