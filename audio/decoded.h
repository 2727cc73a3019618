#pragma once
#include "audio/stereo.h"

namespace valix {

// A decoded file: its sample rate and its signal.
struct decoded {
  int rateHz = 0;
  stereo x;
};

}  // namespace valix
