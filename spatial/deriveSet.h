#pragma once
#include <cstddef>

#include "audio/error.h"
#include "spatial/hrtfSet.h"
#include "spatial/measuredSet.h"

namespace valix {

// A stored set made from measurements, with how much of it had to be interpolated.
struct derivedSet {
  hrtfSet set;                  // at the stored rate, storedTaps taps, on the renderer's rings
  std::size_t interpolated = 0;  // ring directions that no measured direction lies on
};

// Brings measured responses onto the renderer's rings as a stored set, the form of the embedded
// data file, deterministically (the same for any number of workers):
//  1. each ring direction is made of the measured directions that gridFill names;
//  2. the responses that takes are brought to the stored rate (with any delay the set states),
//     and 512 samples are kept from 128 samples before the earliest main peak of them all;
//  3. coarse equaliser, onsets and 128 taps from 5 samples before each onset (coarseAligner),
//     then the ring directions blended from them, onsets and taps alike;
//  4. fine equaliser (fineEqualiser);
//  5. one gain for the whole set, so that the frontal direction has unit energy (the mean of
//     both ears'), and delays that are the onsets less the earliest one.
// With `mirrored`, only left ears are measured: the right ear of each direction is the left ear of
// its mirror image, which makes the set exactly left-right symmetric. Fails with "jeu HRTF
// illisible : réponses muettes" when the responses carry no sound.
result<derivedSet> deriveSet(const measuredSet& m, bool mirrored, unsigned workers);

}  // namespace valix
