/*
 * Turns the current WAV result into an MP3 while the progress route shows the work. The bit rate
 * is checked against the offered list and the WAV must exist. writeMP3FromWAV then writes
 * resultat.mp3 beside it, and only after that succeeds does the result name switch and the WAV go.
 */
#include "gui/mp3Handler.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "audio/writeMP3.h"
#include "gui/query.h"
#include "gui/replies.h"

namespace valix {

namespace {

constexpr const char* mp3Name = "resultat.mp3";

// The bit rate asked, when it is one of those offered.
int askedKbps(const httplib::Request& req) {
  const std::string text = firstValue(req, "debit");
  // An absent or unlisted debit, such as "300", matches no entry and gives 0, which handleMp3
  // refuses.
  for (int kbps : mp3Kbps) {
    if (text == std::to_string(kbps)) return kbps;
  }
  return 0;
}

}  // namespace

void handleMp3(guiState& state, const httplib::Request& req, httplib::Response& res) {
  state.progress.start();
  // The guard stops the progress on every return, refusals included, so the progress route never
  // reports a finished or refused encode as still running.
  struct stopOnExit {
    renderProgress& shown;
    ~stopOnExit() { shown.stop(); }
  } stop{state.progress};

  const int kbps = askedKbps(req);
  if (kbps == 0) return plainError(res, 400, "réglage invalide : debit");
  const std::filesystem::path wav = state.folder / state.resultName;
  std::error_code missing;
  if (!state.resultName.ends_with(".wav") || !std::filesystem::is_regular_file(wav, missing)) {
    return plainError(res, 400, "aucun résultat à encoder en MP3");
  }
  const status written = writeMP3FromWAV((state.folder / mp3Name).string(), wav.string(), kbps,
                                         state.resultTags, &state.progress);
  if (!written) return plainError(res, 400, written.error().message);
  state.resultName = mp3Name;
  // A failure to remove the WAV is ignored, since the MP3 is already the current result.
  std::error_code ignored;
  std::filesystem::remove(wav, ignored);
  res.status = 204;
}

}  // namespace valix
