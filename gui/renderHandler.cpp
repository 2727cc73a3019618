/*
 * Runs one render from query to written result. Settings are parsed and checked before the body is
 * read; the upload is then decoded and rendered. When the format changes, the old result file is
 * removed before the new one is written. Only after a successful write are the activity bytes and
 * tags kept and the JSON summary sent. Progress is shown from the start until any return.
 */
#include "gui/renderHandler.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "analysis/json.h"
#include "gui/body.h"
#include "gui/byteSize.h"
#include "gui/query.h"
#include "gui/replies.h"
#include "pipeline/loudnessLine.h"
#include "pipeline/renderRequest.h"
#include "pipeline/upload.h"
#include "pipeline/windowRender.h"
#include "spatial/sofaSet.h"

namespace valix {

void handleRender(guiState& state, const httplib::Request& req, httplib::Response& res,
                  bodySource& body) {
  auto refuse = [&res](const std::string& message) { plainError(res, 400, message); };
  state.progress.start();
  struct stopOnExit {
    renderProgress& shown;
    ~stopOnExit() { shown.stop(); }
  } stop{state.progress};

  result<renderRequest> request = parseRenderRequest(queryLookup(req));
  if (!request) return refuse(request.error().message);
  // The set pointer is copied under hrtfLock into the render's settings. A set loaded by the hrtf
  // route during the render then replaces state.hrtf without changing what this render uses.
  if (request->ownHRTF) {
    std::lock_guard lock(state.hrtfLock);
    if (!state.hrtf) return refuse("aucun jeu HRTF personnel chargé");
    request->settings.hrtf = state.hrtf;
  }

  auto bytes = readBody(body);
  if (!bytes) return refuse("fichier trop gros (" + byteSize(maxBodyBytes) + " maximum)");
  result<decoded> input = openUpload(std::move(*bytes), extensionOf(req));
  if (!input) return refuse(input.error().message);

  result<renderedTrack> rendered = renderTrack(*request, std::move(*input), &state.progress);
  if (!rendered) return refuse(rendered.error().message);

  // A change between WAV and FLAC, or from an earlier MP3, removes the previous file; when the
  // name is the same the file is simply written again.
  std::string name = request->flac ? "resultat.flac" : "resultat.wav";
  if (name != state.resultName) {
    std::error_code ignored;
    std::filesystem::remove(state.folder / state.resultName, ignored);
  }
  state.resultName = name;
  auto activity =
      writeRendered(*request, *rendered, (state.folder / name).string(), &state.progress);
  if (!activity) return refuse(activity.error().message);
  // The activity bytes and tags change only after a successful write; after a failure they stay
  // those of the previous render.
  state.activity = std::move(*activity);
  state.resultTags = std::move(rendered->meta);

  json answer;
  answer["rate"] = rendered->rateHz;
  answer["source"] = rendered->sourceHz;
  answer["check"] = toJSON(rendered->check);
  answer["sonie"] = loudnessJSON(rendered->level);
  // The set this render heard, which the page names: one loaded while the request was on its way
  // replaces the set the page knew of.
  if (request->ownHRTF) answer["jeu"] = hrtfLabel(request->settings.hrtf.get());
  res.set_content(jsonText(answer), "application/json");
}

}  // namespace valix
