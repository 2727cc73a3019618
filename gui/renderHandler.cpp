#include "gui/renderHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "analysis/activity.h"
#include "analysis/beats.h"
#include "analysis/findTone.h"
#include "analysis/fit.h"
#include "analysis/json.h"
#include "analysis/reference.h"
#include "analysis/toneControls.h"
#include "analysis/toneReport.h"
#include "audio/decode.h"
#include "audio/sourceRate.h"
#include "audio/writeFLAC.h"
#include "audio/writeWAV.h"
#include "cli/opts.h"
#include "cli/render.h"
#include "dsp/resample.h"
#include "gui/query.h"
#include "gui/replies.h"

namespace {

// One required setting of the bounded table: its key, its range and its field of opts.
struct boundedKey {
  const char* key;
  double min;
  double max;
  double opts::*field;
};

// Read in this order, so that the first missing or bad key is the one reported.
constexpr boundedKey boundedKeys[] = {
    {"dosage", 0, 1, &opts::mix},        {"retard", 0, 100, &opts::delay},
    {"salle", 0, 1, &opts::room},        {"tour", 1, 120, &opts::turn},
    {"sens", -1, 1, &opts::dir},         {"graves", 0, 300, &opts::bass},
    {"dose8", 0, 1, &opts::wet},         {"angle", 10, 130, &opts::angle},
    {"hauteur", -30, 60, &opts::height}, {"distance", 1, 6, &opts::dist},
    {"piece", 0, 1, &opts::size},        {"ecart", 0, 150, &opts::spread},
    {"elevation", 0, 80, &opts::elev},   {"contraste", 0, 1, &opts::contrast},
};

constexpr double maxMinutes = 130;
// Frames (seconds × rate) a track may have at the larger of its requested rate and 48 kHz:
// 130 minutes at 48 kHz, hence 65 minutes at 96 kHz.
constexpr double maxScaledFrames = 374400000;
constexpr const char* tooLongAt96kHz = "fichier trop long pour du 96 kHz : choisissez 48 kHz";
constexpr double excerptSeconds = 30;
// The tuning shift resamples between this rate and ratio times it.
constexpr long long tuningBaseHz = 1000000;

bool flag(const httplib::Request& req, const char* key) { return firstValue(req, key) == "1"; }

bool knownPath(const std::string& path) {
  return path == "huit" || path == "cercle" || path == "sphere" || path == "vertical";
}

bool knownRate(long long rateHz) {
  return rateHz == 0 || rateHz == 44100 || rateHz == 48000 || rateHz == 96000;
}

void resampleBoth(stereo& track, long long fromHz, long long toHz) {
  for (auto& channel : track.ch) channel = resample(std::move(channel), fromHz, toHz);
}

// 30 seconds from a third of the way in, or the last 30 seconds of a track under 45 seconds;
// copied out so that the rest of the track can be freed.
void cutExcerpt(stereo& track, int sourceHz) {
  auto length = static_cast<std::size_t>(excerptSeconds * sourceHz);
  std::size_t frames = track.frames();
  if (frames <= length) return;
  std::size_t start = std::min(frames / 3, frames - length);
  stereo excerpt;
  for (int c = 0; c < 2; ++c) {
    auto from = track.ch[c].begin() + static_cast<std::ptrdiff_t>(start);
    excerpt.ch[c].assign(from, from + static_cast<std::ptrdiff_t>(length));
  }
  track = std::move(excerpt);
}

}  // namespace

void handleRender(guiState& state, const httplib::Request& req, httplib::Response& res,
                  bodySource& body) {
  auto refuse = [&res](const std::string& message) { plainError(res, 400, message); };

  opts o;
  for (const boundedKey& b : boundedKeys) {
    auto v = queryNumber(req, b.key, b.min, b.max);
    if (!v) return refuse(v.error().message);
    o.*b.field = *v;
  }
  o.noHRTF = firstValue(req, "hrtf") == "0";
  double bassDb = 0;
  double trebleDb = 0;
  if (!firstValue(req, "eqg").empty()) {
    auto bass = queryNumber(req, "eqg", -9, 9);
    if (!bass) return refuse(bass.error().message);
    auto treble = queryNumber(req, "eqa", -9, 9);
    if (!treble) return refuse(treble.error().message);
    bassDb = *bass;
    trebleDb = *treble;
  }
  o.path = firstValue(req, "trajet");
  if (!knownPath(o.path)) return refuse("réglage invalide : trajet");
  std::string mode = firstValue(req, "mode");
  int bits = firstValue(req, "bits") == "16" ? 16 : 24;
  long long requestedHz = parseIntegerOrZero(firstValue(req, "rate"));
  if ((mode != "3d" && mode != "8d") || !knownRate(requestedHz)) {
    return refuse("réglage invalide");
  }

  auto bytes = readBody(body);
  if (!bytes) return refuse("fichier trop gros (2,4 Go maximum)");
  result<decoded> input = decode(*bytes, extensionOf(req));
  std::vector<std::uint8_t>().swap(*bytes);
  if (!input) return refuse(input.error().message);
  int sourceHz = input->rateHz;
  stereo track = std::move(input->x);

  if (auto rate = checkSourceRate(sourceHz); !rate) return refuse(rate.error().message);
  char message[160];
  double seconds = static_cast<double>(track.frames()) / sourceHz;
  if (seconds / 60 > maxMinutes) {
    std::snprintf(message, sizeof message, "fichier trop long : %.1f minutes (%d maximum)",
                  seconds / 60, static_cast<int>(maxMinutes));
    return refuse(message);
  }
  const auto scaledHz = static_cast<double>(std::max(requestedHz, 48000LL));
  if (seconds * scaledHz > maxScaledFrames) return refuse(tooLongAt96kHz);

  // An MP3 export later needs 44.1 or 48 kHz at most.
  bool mp3 = flag(req, "mp3");
  long long rateHz = requestedHz;
  if (rateHz == 0 && mp3 && sourceHz != 44100 && sourceHz != 48000) rateHz = 44100;
  if (mp3 && rateHz > 48000) rateHz = 48000;

  bool excerpt = flag(req, "extrait");
  if (excerpt) cutExcerpt(track, sourceHz);

  double ratio = 1;
  if (!firstValue(req, "ratio").empty()) {
    auto r = queryNumber(req, "ratio", 0.8, 1.25);
    if (!r) return refuse(r.error().message);
    ratio = *r;
  }
  // Played at the unchanged source rate, the track then sounds `ratio` times higher.
  if (ratio != 1) resampleBoth(track, std::llround(tuningBaseHz * ratio), tuningBaseHz);

  if (rateHz == 0) {
    rateHz = sourceHz;
  } else if (rateHz != sourceHz) {
    resampleBoth(track, sourceHz, rateHz);
  }
  int outHz = static_cast<int>(rateHz);

  if (!firstValue(req, "duree").empty() && !excerpt) {
    auto duration = queryNumber(req, "duree", 30, 7800);
    if (!duration) return refuse(duration.error().message);
    // The fitted track is bounded like the source, before it is allocated.
    if (*duration * scaledHz > maxScaledFrames) return refuse(tooLongAt96kHz);
    track = fit(outHz, *duration, std::move(track));
  }

  result<stereo> rendered = render(outHz, mode, track, o);
  track = stereo{};
  if (!rendered) return refuse(rendered.error().message);
  stereo out = std::move(*rendered);

  tone(outHz, bassDb, trebleDb, out);
  // The A is measured before any beat or tone is mixed in.
  refResult pitch = reference(outHz, out);
  report check;
  check.La = pitch.La;
  check.LaConf = levelScore(pitch.Level);

  std::vector<wanted> tones;
  if (flag(req, "bin")) {
    auto carrier = queryNumber(req, "porteuse", 50, 1000);
    if (!carrier) return refuse(carrier.error().message);
    auto beat = queryNumber(req, "battement", 0.5, 40);
    if (!beat) return refuse(beat.error().message);
    auto level = queryNumber(req, "niveau", 0, 0.3);
    if (!level) return refuse(level.error().message);
    addBeats(outHz, *carrier, *beat, *level, out);
    tones.push_back({"Binaural, oreille gauche", 0, *carrier});
    tones.push_back({"Binaural, oreille droite", 1, *carrier + *beat});
  }
  if (flag(req, "ton")) {
    auto hz = queryNumber(req, "tonf", 20, 2000);
    if (!hz) return refuse(hz.error().message);
    auto level = queryNumber(req, "tonn", 0, 0.3);
    if (!level) return refuse(level.error().message);
    addBeats(outHz, *hz, 0, *level, out);
    tones.push_back({"Fréquence de fond", 0, *hz});
  }

  std::string name = flag(req, "flac") ? "resultat.flac" : "resultat.wav";
  if (name != state.resultName) {
    std::error_code ignored;
    std::filesystem::remove(state.folder / state.resultName, ignored);
  }
  state.resultName = name;
  std::string path = (state.folder / name).string();
  status written = name == "resultat.flac" ? writeFLACFile(path, outHz, bits, out)
                                           : writeWAVFile(path, outHz, bits, out);
  if (!written) return refuse(written.error().message);

  state.activity = activity(outHz, out);

  for (const wanted& w : tones) {
    toneReading reading = findTone(out.ch[w.ear], outHz, w.hz);
    check.Tones.push_back({w.name, w.hz, reading.hz, reading.db});
  }
  res.set_content("{\"rate\":" + std::to_string(outHz) + ",\"source\":" +
                      std::to_string(sourceHz) + ",\"check\":" + jsonText(toJSON(check)) + "}",
                  "application/json");
}
