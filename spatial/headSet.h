#pragma once
#include "spatial/hrtfSet.h"

namespace valix {

// The set a render works with, at rate fsHz: loadHRTF(fsHz), or, when noHRTF is true, the same
// rings and sizes with every direction replaced by a spherical-head model that keeps only the
// interaural time and level differences and a 2500 Hz head shadow at the far ear.
hrtfSet headSet(int fsHz, bool noHRTF);

}  // namespace valix
