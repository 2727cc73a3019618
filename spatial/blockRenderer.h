#pragma once
#include <cstddef>

#include "audio/stereo.h"
#include "pipeline/opts.h"
#include "spatial/bandSplit.h"
#include "spatial/hrtfSet.h"

namespace valix {

// Samples between two lookups of the sources' directions; block starts are multiples of it.
inline constexpr std::size_t blockFrames = 32;

// Renders output samples [begin, end) of both moving sources into out (added to what is
// there): per block of 32 samples the directions at both ends, onset delays gliding sample by
// sample between them (fractional reads of the bands), the mean of the two ends' responses as
// the filter. begin must be a multiple of blockFrames; out's channels hold split.frames
// samples. Writes only out's [begin, end) and its own scratch, so ranges may run on different
// threads; the result does not depend on how the output is split.
void renderBlocks(stereo& out, std::size_t begin, std::size_t end, const bandSplit& split,
                  const hrtfSet& set, const opts& o);

}  // namespace valix
