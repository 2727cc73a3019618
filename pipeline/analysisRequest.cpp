/*
 * Prepares and words an analysis: decodeForAnalysis decodes an upload and holds it to
 * checkAnalysable's rate and length limits, then analysisText turns the track into JSON, either
 * its reference pitch alone or the full analysis with sourceLoudness's figures added under
 * `sonie`.
 */
#include "pipeline/analysisRequest.h"

#include "analysis/analyze.h"
#include "analysis/json.h"
#include "analysis/loudness.h"
#include "analysis/reference.h"
#include "audio/sourceRate.h"
#include "pipeline/limits.h"
#include "pipeline/loudnessLine.h"
#include "pipeline/upload.h"

namespace valix {

result<decoded> decodeForAnalysis(byteBuffer& bytes, const std::string& extension) {
  result<decoded> track = decodeUpload(bytes, extension);
  if (!track) return track;
  if (auto limits = checkAnalysable(*track); !limits) return std::unexpected(limits.error());
  return track;
}

status checkAnalysable(const decoded& track) {
  // Length is frames over rate, e.g. 2,646,000 frames at 44100 Hz give 60 s; a rate that
  // supportedRate refuses fails before the length is checked.
  double seconds = static_cast<double>(track.x.frames()) / track.rateHz;
  if (!supportedRate(track.rateHz) || beyondTrackLimit(seconds)) {
    return fail("fichier non pris en charge (" + std::to_string(maxTrackMinutes) +
                " minutes maximum)");
  }
  return {};
}

std::optional<levelled> sourceLoudness(const decoded& track) {
  const result<loudness> measured = measureLoudness(track.rateHz, track.x);
  // A failed measurement gives nothing, which analysisText writes as a null `sonie`.
  if (!measured) return std::nullopt;
  levelled source;
  source.measured = *measured;
  return source;
}

std::string analysisText(const decoded& track, bool pitchOnly) {
  if (pitchOnly) return jsonText(toJSON(reference(track.rateHz, track.x)));
  json full = toJSON(analyze(track.rateHz, track.x));
  const std::optional<levelled> source = sourceLoudness(track);
  full["sonie"] = source ? loudnessJSON(*source) : json();
  return jsonText(full);
}

}  // namespace valix
