#pragma once
// Everything about head-related responses: the records, the embedded set and the head model.
#include "spatial/headSet.h"
#include "spatial/hrtfSet.h"
#include "spatial/loadHRTF.h"

namespace valix {}  // namespace valix
