#pragma once
#include <memory>

#include "audio/stereo.h"
#include "audio/tags.h"
#include "dsp/frameSource.h"

namespace valix {

// A decoded file: its sample rate, its signal and, once read, its tags. The signal is either
// held in x or, for a file read where it lies, in `stream` (x then stays empty).
struct decoded {
  int rateHz = 0;
  stereo x;
  tags meta{};
  std::shared_ptr<const frameSource> stream{};
};

}  // namespace valix
