/*
 * Copies a frame source into memory. Both channels are sized first, then workers fill disjoint
 * stretches of them in place.
 */
#include "audio/heldCopy.h"

#include <algorithm>
#include <string>

#include "dsp/workers.h"

namespace valix {

namespace {

// Frames per stretch read by one worker.
constexpr std::size_t stretchFrames = std::size_t{1} << 16;

}  // namespace

result<stereo> heldCopy(const frameSource& source) {
  const std::size_t frames = source.frames();
  stereo x;
  for (auto& ch : x.ch) ch.resize(frames);
  // The count is rounded up: 150000 frames make 3 stretches, the last one 18928 frames long.
  shareWork((frames + stretchFrames - 1) / stretchFrames, processorCount(),
            [&](std::size_t c, unsigned) {
              const std::size_t begin = c * stretchFrames;
              source.read(begin, std::min(stretchFrames, frames - begin), x.ch[0].data() + begin,
                          x.ch[1].data() + begin);
            });
  // Read failures are checked only after every stretch has run.
  if (std::string failure = source.failure(); !failure.empty()) return fail(failure);
  return x;
}

}  // namespace valix
