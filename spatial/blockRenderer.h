#pragma once
#include <cstddef>
#include <utility>
#include <vector>

#include "audio/stereo.h"
#include "spatial/bandSplit.h"
#include "spatial/hrtfFloats.h"
#include "spatial/hrtfSet.h"
#include "spatial/opts.h"
#include "spatial/sourcePair.h"

namespace valix {

// Samples between two lookups of the sources' directions; block starts are multiples of it.
inline constexpr std::size_t blockFrames = 32;

// Output samples per recomputed stretch of the bands: a few hundred KiB of scratch per worker.
inline constexpr std::size_t windowFrames = 16384;

// One worker's scratch, made once by newBlockScratch and reused for every range it renders.
struct blockScratch {
  std::size_t before = 0, after = 0;  // samples read before a stretch and after it, at most
  std::vector<float>
      reads;  // band value read for each output sample of a block and the taps before
  std::vector<float> mean;   // response averaged over the block's two ends
  std::vector<float> comb;   // full + treble·high over the samples a block reads
  bandWindow window;         // the stretch of the bands being rendered
  sourcePair now, next;      // the sources at a block's start and at its end
};

// Scratch sized for the set's taps and longest onset delay.
blockScratch newBlockScratch(const hrtfSet& set);

// The stretch of the bands that rendering output samples [begin, end) reads: from s.before
// samples ahead of begin (or the render's start) to s.after samples past end (or its end,
// `frames`).
std::pair<std::size_t, std::size_t> windowOf(const blockScratch& s, std::size_t begin,
                                             std::size_t end, std::size_t frames);

// Renders output samples [begin, end) of both moving sources into out (written over what is
// there) from the bands in s.window, which must cover windowOf(s, begin, end, frames): per block
// of 32 samples the directions at both ends (blended from `floats`, the float copy of set), onset
// delays gliding sample by sample between them (fractional reads of the bands), the mean of the two
// ends' responses as the filter. begin must be a multiple of blockFrames; out's channels hold
// `frames` samples. Writes only out's [begin, end) and its own scratch, so ranges may run on
// different threads; the result does not depend on how the output is split. s must come from
// newBlockScratch(set).
void renderWindow(blockScratch& s, stereo& out, std::size_t begin, std::size_t end,
                  std::size_t frames, const hrtfSet& set, const hrtfFloats& floats, const opts& o);

}  // namespace valix
