/*
 * Reads the uploaded body and decodes it using the request's extension. It answers with
 * analysisText as JSON plus a line feed. A body readBody refuses, or a decoding error, becomes a
 * 400 with a French message.
 */
#include "gui/analyzeHandler.h"

#include <string>

#include "gui/query.h"
#include "gui/replies.h"
#include "pipeline/analysisRequest.h"

namespace valix {

void handleAnalyze(const httplib::Request& req, httplib::Response& res, bodySource& body) {
  auto bytes = readBody(body);
  if (!bytes) return plainError(res, 400, "fichier trop gros");
  result<decoded> track = decodeForAnalysis(*bytes, extensionOf(req));
  if (!track) return plainError(res, 400, track.error().message);
  res.set_content(analysisText(*track, firstValue(req, "only") == "la") + "\n", "application/json");
}

}  // namespace valix
