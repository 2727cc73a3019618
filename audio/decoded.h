#pragma once
#include "audio/stereo.h"
#include "audio/tags.h"

namespace valix {

// A decoded file: its sample rate, its signal and, once read, its tags.
struct decoded {
  int rateHz = 0;
  stereo x;
  tags meta{};
};

}  // namespace valix
