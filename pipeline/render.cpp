#include "pipeline/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "audio/peak.h"
#include "audio/read.h"
#include "audio/sourceRate.h"
#include "dsp/frameSource.h"
#include "dsp/resample.h"
#include "dsp/workers.h"
#include "spatial/mode3D.h"
#include "spatial/mode8D.h"
#include "spatial/roomIRs.h"

namespace valix {

namespace {

// Keeps an all-zero signal at zero instead of dividing by zero.
constexpr double peakFloor = 1e-12;
// Stretches of a fixed length spread the scaling over the workers.
constexpr std::size_t stretchFrames = 1 << 16;
constexpr const char* outOfMemory = "mémoire insuffisante pour ce rendu";

using earPair = std::array<std::vector<double>, 2>;

// One loudspeaker's responses (left ear, right ear) from a file, brought to rateHz.
result<earPair> speakerFile(const std::string& path, int rateHz, progress* sink) {
  auto file = read(path);
  if (!file) return std::unexpected(file.error());
  if (auto rate = checkSourceRate(file->rateHz); !rate) return std::unexpected(rate.error());
  const unsigned workers = processorCount();
  const progressTo to{sink, "rééchantillonnage"};
  return earPair{resample(widened(file->x.ch[0]), file->rateHz, rateHz, workers, to),
                 resample(widened(file->x.ch[1]), file->rateHz, rateHz, workers, to)};
}

// The four loudspeaker-to-ear responses in mode3D's order: from the user's files when given,
// else from the virtual room.
result<std::array<std::vector<double>, 4>> speakerResponses(int rateHz, const opts& o,
                                                            const speakerFiles& irs,
                                                            progress* sink) {
  if (irs.irG.empty()) return roomIRs(rateHz, o);
  auto left = speakerFile(irs.irG, rateHz, sink);
  if (!left) return std::unexpected(left.error());
  auto right = speakerFile(irs.irD, rateHz, sink);
  if (!right) return std::unexpected(right.error());
  return std::array<std::vector<double>, 4>{std::move((*left)[0]), std::move((*left)[1]),
                                            std::move((*right)[0]), std::move((*right)[1])};
}

}  // namespace

void scaleToCeiling(stereo& x, double peak) { scaleBy(x, peakCeiling / std::max(peak, peakFloor)); }

void scaleBy(stereo& x, double scale) {
  const std::size_t frames = x.frames();
  shareWork((frames + stretchFrames - 1) / stretchFrames, processorCount(),
            [&](std::size_t c, unsigned) {
              const std::size_t begin = c * stretchFrames;
              const std::size_t end = std::min(frames, begin + stretchFrames);
              for (auto& ch : x.ch)
                for (std::size_t i = begin; i < end; ++i) ch[i] = static_cast<float>(ch[i] * scale);
            });
}

result<stereo> render(int rateHz, const std::string& mode, const stereo& x, opts o,
                      const speakerFiles& irs, progress* sink) {
  return render(rateHz, mode, spanSource(x.ch[0], x.ch[1]), o, irs, sink);
}

result<stereo> render(int rateHz, const std::string& mode, const frameSource& x, opts o,
                      const speakerFiles& irs, progress* sink) {
  // A whole track is held several times over; a result that cannot be held at all (a very long
  // track, or a console delay of years) is refused instead of ending the process.
  try {
    // Both engines find the peak in their final mix: only the scaling is left.
    stereo y;
    double peak = 0;
    if (mode == "8d") {
      y = mode8D(rateHz, x, o, processorCount(), sink, &peak);
    } else {
      auto responses = speakerResponses(rateHz, o, irs, sink);
      if (!responses) return std::unexpected(responses.error());
      y = mode3D(rateHz, o.mix, o.delay, x, *responses, processorCount(), sink, &peak);
    }
    // A file that changed under the render gave silence where it could not be read.
    if (std::string failure = x.failure(); !failure.empty()) return fail(failure);
    if (std::isnan(peak)) return fail(overflowMessage);
    scaleToCeiling(y, peak);
    return y;
  } catch (const std::bad_alloc&) {
    return fail(outOfMemory);
  } catch (const std::length_error&) {
    return fail(outOfMemory);
  }
}

}  // namespace valix
