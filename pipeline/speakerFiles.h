#pragma once
#include <string>

namespace valix {

// The user's own loudspeaker responses for the 3D mode, as two audio files: each holds one
// loudspeaker's response at the left ear (first channel) and at the right ear (second). Both
// empty means the virtual room; the console sets both or neither.
struct speakerFiles {
  std::string irG;  // the left loudspeaker
  std::string irD;  // the right loudspeaker
};

}  // namespace valix
