#pragma once
#include "audio/error.h"
#include "audio/stereo.h"
#include "dsp/frameSource.h"

namespace valix {

// The whole of a source in memory, read in stretches over the workers; fails with the source's
// own message when some of it could not be read.
result<stereo> heldCopy(const frameSource& source);

}  // namespace valix
