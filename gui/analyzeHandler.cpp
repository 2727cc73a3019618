#include "gui/analyzeHandler.h"

#include <string>
#include <utility>

#include "analysis/analyze.h"
#include "analysis/json.h"
#include "analysis/reference.h"
#include "audio/decode.h"
#include "audio/sourceRate.h"
#include "gui/query.h"
#include "gui/replies.h"

// Longest track the analysis accepts, seconds (130 minutes).
static constexpr double maxSeconds = 7800;

void handleAnalyze(const httplib::Request& req, httplib::Response& res, bodySource& body) {
  auto bytes = readBody(body);
  if (!bytes) return plainError(res, 400, "fichier trop gros");
  result<decoded> track = decode(*bytes, extensionOf(req));
  std::vector<std::uint8_t>().swap(*bytes);
  if (track) {
    double seconds = static_cast<double>(track->x.frames()) / track->rateHz;
    if (!supportedRate(track->rateHz) || seconds > maxSeconds) {
      track = fail("fichier non pris en charge (130 minutes maximum)");
    }
  }
  if (!track) return plainError(res, 400, track.error().message);
  std::string text = firstValue(req, "only") == "la"
                         ? jsonText(toJSON(reference(track->rateHz, track->x)))
                         : jsonText(toJSON(analyze(track->rateHz, track->x)));
  res.set_content(text + "\n", "application/json");
}
