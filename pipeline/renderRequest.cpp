/*
 * Turns the page's settings into a renderRequest: parseRenderRequest reads the fourteen bounded
 * settings from a table in a fixed order, then the optional groups, each only when its key or
 * switch is set, and returns at the first bad value with that value's error.
 */
#include "pipeline/renderRequest.h"

#include "pipeline/level.h"
#include "pipeline/limits.h"

namespace valix {

namespace {

// One required setting of the bounded table: its key, its range and its field of opts.
struct boundedKey {
  const char* key;
  double min;
  double max;
  // A pointer to a double member of opts, so one loop can store each value in its own field.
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

// Shortest duration a request may ask for; the longest is maxTrackSeconds.
constexpr double shortestDurationSeconds = 30;

bool knownPath(const std::string& path) {
  return path == "huit" || path == "cercle" || path == "sphere" || path == "vertical";
}

bool knownRate(long long rateHz) {
  // Zero passes as well as the three listed rates.
  return rateHz == 0 || rateHz == 44100 || rateHz == 48000 || rateHz == 96000;
}

}  // namespace

result<renderRequest> parseRenderRequest(const settingLookup& value) {
  auto flag = [&value](const char* key) { return value(key) == "1"; };
  renderRequest r;
  for (const boundedKey& b : boundedKeys) {
    auto v = settingNumber(value, b.key, b.min, b.max);
    if (!v) return std::unexpected(v.error());
    r.settings.*b.field = *v;
  }
  // Only an explicit "0" turns the measured responses off; any other value keeps them.
  r.settings.noHRTF = value("hrtf") == "0";
  r.ownHRTF = flag("jeu");
  // The equaliser pair is read only when eqg is non-empty, and then eqa is required too, both
  // within −9..9.
  if (!value("eqg").empty()) {
    auto bass = settingNumber(value, "eqg", -9, 9);
    if (!bass) return std::unexpected(bass.error());
    auto treble = settingNumber(value, "eqa", -9, 9);
    if (!treble) return std::unexpected(treble.error());
    r.bassDb = *bass;
    r.trebleDb = *treble;
  }
  r.settings.path = value("trajet");
  if (!knownPath(r.settings.path)) return fail("réglage invalide : trajet");
  r.mode = value("mode");
  // Any bits value other than "16" gives 24.
  r.bits = value("bits") == "16" ? 16 : 24;
  r.rateHz = parseIntegerOrZero(value("rate"));
  // Mode and rate are checked together, so either fault gives the same message with no key name.
  if ((r.mode != "3d" && r.mode != "8d") || !knownRate(r.rateHz)) return fail("réglage invalide");
  r.mp3 = flag("mp3");
  r.excerpt = flag("extrait");
  if (!value("ratio").empty()) {
    auto ratio = settingNumber(value, "ratio", 0.8, 1.25);
    if (!ratio) return std::unexpected(ratio.error());
    r.ratio = *ratio;
  }
  // A duration is ignored for an excerpt; otherwise it must lie between 30 s and maxTrackSeconds
  // (7800 s).
  if (!value("duree").empty() && !r.excerpt) {
    auto duration = settingNumber(value, "duree", shortestDurationSeconds, maxTrackSeconds);
    if (!duration) return std::unexpected(duration.error());
    r.durationSeconds = *duration;
  }
  if (flag("bin")) {
    auto carrier = settingNumber(value, "porteuse", 50, 1000);
    if (!carrier) return std::unexpected(carrier.error());
    auto beat = settingNumber(value, "battement", 0.5, 40);
    if (!beat) return std::unexpected(beat.error());
    auto level = settingNumber(value, "niveau", 0, 0.3);
    if (!level) return std::unexpected(level.error());
    // The binaural tone takes a carrier of 50..1000, a beat of 0.5..40 and a level of 0..0.3, read
    // in that order.
    r.binaural = addedTone{*carrier, *beat, *level};
  }
  if (flag("ton")) {
    auto hz = settingNumber(value, "tonf", 20, 2000);
    if (!hz) return std::unexpected(hz.error());
    auto level = settingNumber(value, "tonn", 0, 0.3);
    if (!level) return std::unexpected(level.error());
    // The background tone reuses addedTone with a zero beat.
    r.background = addedTone{*hz, 0, *level};
  }
  if (!value("lufs").empty()) {
    auto target = settingNumber(value, "lufs", minTargetLufs, maxTargetLufs);
    if (!target) return std::unexpected(target.error());
    r.targetLufs = *target;
  }
  r.flac = flag("flac");
  // The page shows every result's loudness among its checks.
  r.loudness = true;
  return r;
}

}  // namespace valix
