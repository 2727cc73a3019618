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
#include "dsp/resample.h"
#include "dsp/workers.h"
#include "spatial/mode3D.h"
#include "spatial/mode8D.h"
#include "spatial/roomIRs.h"

namespace valix {

namespace {

// Keeps an all-zero signal at zero instead of dividing by zero.
constexpr double peakFloor = 1e-12;
constexpr const char* outOfMemory = "mémoire insuffisante pour ce rendu";
constexpr const char* overflow =
    "rendu impossible : valeurs trop grandes (réglage ou fichier hors limites)";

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
                                                            progress* sink) {
  if (o.irG.empty()) return roomIRs(rateHz, o);
  auto left = speakerFile(o.irG, rateHz, sink);
  if (!left) return std::unexpected(left.error());
  auto right = speakerFile(o.irD, rateHz, sink);
  if (!right) return std::unexpected(right.error());
  return std::array<std::vector<double>, 4>{std::move((*left)[0]), std::move((*left)[1]),
                                            std::move((*right)[0]), std::move((*right)[1])};
}

}  // namespace

bool normalisePeak(stereo& x) {
  // Stretches of a fixed length over the workers, first each one's peak, then the scaling; the
  // largest of the stretches' peaks is the same whatever the number of workers.
  constexpr std::size_t stretchFrames = 1 << 16;
  const std::size_t frames = x.frames();
  const std::size_t stretches = (frames + stretchFrames - 1) / stretchFrames;
  const unsigned workers = processorCount();
  std::vector<double> peaks(stretches, peakFloor);
  std::vector<char> finite(stretches, 1);
  shareWork(stretches, workers, [&](std::size_t c, unsigned) {
    // Eight running maxima, so that the search streams instead of waiting on one chain of
    // comparisons. Beside them, sums of v − v stay 0 unless a sample overflowed (an infinity,
    // or the NaN that follows), which a maximum alone would not always show.
    constexpr std::size_t lanes = 8;
    std::array<float, lanes> p{}, overflowed{};
    const std::size_t begin = c * stretchFrames, end = std::min(frames, begin + stretchFrames);
    for (const auto& ch : x.ch) {
      std::size_t i = begin;
      for (; i + lanes <= end; i += lanes)
        for (std::size_t k = 0; k < lanes; ++k) {
          p[k] = std::max(p[k], std::abs(ch[i + k]));
          overflowed[k] += ch[i + k] - ch[i + k];
        }
      for (; i < end; ++i) {
        p[0] = std::max(p[0], std::abs(ch[i]));
        overflowed[0] += ch[i] - ch[i];
      }
    }
    peaks[c] = std::max(peakFloor, double{*std::ranges::max_element(p)});
    finite[c] = std::ranges::all_of(overflowed, [](float v) { return v == 0; });
  });
  if (!std::ranges::all_of(finite, [](char f) { return f != 0; })) return false;
  const double peak = stretches == 0 ? peakFloor : *std::ranges::max_element(peaks);
  const double scale = peakCeiling / peak;
  shareWork(stretches, workers, [&](std::size_t c, unsigned) {
    const std::size_t begin = c * stretchFrames, end = std::min(frames, begin + stretchFrames);
    for (auto& ch : x.ch)
      for (std::size_t i = begin; i < end; ++i) ch[i] = static_cast<float>(ch[i] * scale);
  });
  return true;
}

result<stereo> render(int rateHz, const std::string& mode, const stereo& x, opts o,
                      progress* sink) {
  // A whole track is held several times over; a result that cannot be held at all (a very long
  // track, or a console delay of years) is refused instead of ending the process.
  try {
    stereo y;
    if (mode == "8d") {
      y = mode8D(rateHz, x, o, processorCount(), sink);
    } else {
      auto irs = speakerResponses(rateHz, o, sink);
      if (!irs) return std::unexpected(irs.error());
      y = mode3D(rateHz, o.mix, o.delay, x, *irs, processorCount(), sink);
    }
    if (!normalisePeak(y)) return fail(overflow);
    return y;
  } catch (const std::bad_alloc&) {
    return fail(outOfMemory);
  } catch (const std::length_error&) {
    return fail(outOfMemory);
  }
}

}  // namespace valix
