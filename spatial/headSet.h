#pragma once
#include "spatial/hrtfSet.h"
#include "spatial/opts.h"

namespace valix {

// The set a render works with, at rate fsHz: the stored set `stored` (a measured set the user
// chose, at the stored rate) or, when null, the embedded one, brought to fsHz; when noHRTF is
// true, the same rings and sizes with every direction replaced by a spherical-head model that
// keeps only the interaural time and level differences and a 2500 Hz head shadow at the far ear.
hrtfSet headSet(int fsHz, bool noHRTF, const hrtfSet* stored = nullptr);

// The set of a render with the options o: o.hrtf's when the user chose one, with o.noHRTF.
hrtfSet headSet(int fsHz, const opts& o);

}  // namespace valix
