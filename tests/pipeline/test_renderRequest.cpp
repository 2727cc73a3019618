/*
 * Tests parseRenderRequest, which reads every setting through a lookup that returns the setting's
 * text, or an empty string when it is absent. The `parse` helper starts from a fixed set of page
 * settings, applies the row's changes and hands the parser a lookup over the result. The tests
 * check how values reach the request's fields, which keys are read only when a flag such as `bin`,
 * `ton` or `extrait` allows them, and which bad values fall back to a default instead of being
 * refused. They also check the loudness target's accepted range, and that the first refused
 * setting in reading order decides the error message.
 */
#include "pipeline/renderRequest.h"

#include <gtest/gtest.h>

#include <map>

namespace valix {

namespace {

using settings = std::map<std::string, std::string>;

// The page's settings for a 3D render, with `changes` applied (an empty value removes a key).
result<renderRequest> parse(const settings& changes) {
  settings keys = {{"dosage", "0.8"},   {"retard", "10"},     {"salle", "0.3"},   {"tour", "12"},
                   {"sens", "-1"},      {"graves", "120"},    {"dose8", "0.85"},  {"angle", "60"},
                   {"hauteur", "10"},   {"distance", "2.5"},  {"piece", "0.4"},   {"ecart", "50"},
                   {"elevation", "40"}, {"contraste", "0.6"}, {"trajet", "huit"}, {"mode", "8d"}};
  // Changes overwrite the base values; a key set to "" stays in the map but reads back as empty,
  // which is the same answer the lookup gives for a missing key.
  for (const auto& [key, value] : changes) keys[key] = value;
  // The lookup captures `keys` by reference, so it is only valid while this call runs, and `keys`
  // lives until the call returns.
  return parseRenderRequest([&keys](const std::string& key) {
    auto at = keys.find(key);
    return at == keys.end() ? std::string() : at->second;
  });
}

}  // namespace

TEST(renderRequest, fieldsFromTheSettings) {
  // `bin` and `ton` set to "1" enable the two added tones, so their
  // `porteuse`/`battement`/`niveau` and `tonf`/`tonn` keys are read.
  auto r = parse({{"hrtf", "0"},
                  {"bits", "16"},
                  {"rate", "48000"},
                  {"eqg", "-3"},
                  {"eqa", "4.5"},
                  {"ratio", "1.25"},
                  {"duree", "60"},
                  {"bin", "1"},
                  {"porteuse", "200"},
                  {"battement", "4"},
                  {"niveau", "0.1"},
                  {"ton", "1"},
                  {"tonf", "100"},
                  {"tonn", "0.2"},
                  {"flac", "1"},
                  {"mp3", "1"}});
  // The error message is streamed only on failure, and the ASSERT stops the test before any
  // dereference of an empty result.
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->settings.mix, 0.8);
  EXPECT_EQ(r->settings.dir, -1);
  EXPECT_EQ(r->settings.contrast, 0.6);
  EXPECT_EQ(r->settings.path, "huit");
  // `hrtf` set to "0" turns noHRTF on.
  EXPECT_TRUE(r->settings.noHRTF);
  EXPECT_EQ(r->mode, "8d");
  EXPECT_EQ(r->bits, 16);
  EXPECT_EQ(r->rateHz, 48000);
  EXPECT_EQ(r->bassDb, -3);
  EXPECT_EQ(r->trebleDb, 4.5);
  EXPECT_EQ(r->ratio, 1.25);
  EXPECT_EQ(r->durationSeconds, 60);
  ASSERT_TRUE(r->binaural && r->background);
  EXPECT_EQ(r->binaural->carrierHz, 200);
  EXPECT_EQ(r->binaural->beatHz, 4);
  EXPECT_EQ(r->binaural->level, 0.1);
  EXPECT_EQ(r->background->carrierHz, 100);
  // The background tone takes no beat setting, so its beatHz stays 0.
  EXPECT_EQ(r->background->beatHz, 0);
  EXPECT_EQ(r->background->level, 0.2);
  EXPECT_TRUE(r->flac && r->mp3 && !r->excerpt);
}

TEST(renderRequest, optionalSettingsAndTheirDefaults) {
  // eqa without eqg, duree with an excerpt, the tones' keys without their flags: all unread.
  auto r = parse({{"hrtf", "false"},
                  {"bits", "32"},
                  {"rate", "abc"},
                  {"eqa", "99"},
                  {"extrait", "1"},
                  {"duree", "1"},
                  {"bin", "true"},
                  {"porteuse", "0"},
                  {"ton", "0"},
                  {"tonf", "0"}});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_FALSE(r->settings.noHRTF);
  // A depth of 32 is not refused; it falls back to 24.
  EXPECT_EQ(r->bits, 24);
  // A non-numeric rate reads as 0 with no refusal, unlike `lufs`, which is refused for the same
  // kind of text.
  EXPECT_EQ(r->rateHz, 0);
  EXPECT_EQ(r->bassDb, 0);
  EXPECT_EQ(r->trebleDb, 0);
  EXPECT_EQ(r->ratio, 1);
  EXPECT_TRUE(r->excerpt);
  // `duree` "1" is refused on its own (29 already is, in firstRefusalInReadingOrder), but with
  // `extrait` set it is never read, so no duration and no error.
  EXPECT_FALSE(r->durationSeconds);
  EXPECT_FALSE(r->binaural || r->background || r->flac || r->mp3);
}

// The loudness target spans the console's range, both ends included; absent or empty, the result
// keeps the 0.89 peak. The window measures the loudness of every result either way.
TEST(renderRequest, loudnessTarget) {
  struct row {
    const char* lufs;  // nullptr: absent
    std::optional<double> target;
    bool accepted;
  } rows[] = {
      {nullptr, std::nullopt, true},
      {"", std::nullopt, true},
      {"-14", -14, true},
      {"-30", -30, true},
      {"-5", -5, true},
      {"-23.5", -23.5, true},
      {"-30.01", std::nullopt, false},
      {"-4.99", std::nullopt, false},
      {"0", std::nullopt, false},
      {"nan", std::nullopt, false},
      {"-14 LUFS", std::nullopt, false},
  };
  for (const row& r : rows) {
    settings changes;
    if (r.lufs != nullptr) changes = {{"lufs", r.lufs}};
    auto parsed = parse(changes);
    // Acceptance is checked first, so the message and target checks only run on rows whose outcome
    // is already right.
    ASSERT_EQ(parsed.has_value(), r.accepted) << (r.lufs ? r.lufs : "absent");
    if (!r.accepted) {
      // Out of range, "nan" and trailing unit text all give the same message.
      EXPECT_EQ(parsed.error().message, "réglage invalide : lufs");
      continue;
    }
    EXPECT_EQ(parsed->targetLufs, r.target) << (r.lufs ? r.lufs : "absent");
    // A measurement is requested whether or not a target was given.
    EXPECT_TRUE(parsed->loudness);
  }
}

TEST(renderRequest, firstRefusalInReadingOrder) {
  struct row {
    settings changes;
    std::string message;
  } rows[] = {
      {{{"contraste", "2"}, {"eqg", "10"}}, "réglage invalide : contraste"},
      {{{"eqg", "10"}, {"trajet", "x"}}, "réglage invalide : eqg"},
      {{{"trajet", "Sphere"}, {"mode", "3D"}}, "réglage invalide : trajet"},
      {{{"mode", "3D"}, {"ratio", "2"}}, "réglage invalide"},
      {{{"ratio", "2"}, {"duree", "1"}}, "réglage invalide : ratio"},
      {{{"duree", "29"}, {"bin", "1"}}, "réglage invalide : duree"},
      {{{"bin", "1"}, {"porteuse", "200"}, {"battement", "41"}, {"ton", "1"}},
       "réglage invalide : battement"},
      {{{"ton", "1"}, {"tonf", "2001"}}, "réglage invalide : tonf"},
      {{{"ton", "1"}, {"tonf", "100"}, {"tonn", "0.1"}, {"lufs", "-4"}}, "réglage invalide : lufs"},
      {{{"tonf", "2001"}, {"lufs", "-31"}}, "réglage invalide : lufs"},
  };
  // In each row the first key is bad and a later one is too, which fixes the reading order:
  // contraste, eqg, trajet, mode, ratio, duree, battement, tonf, lufs. A bad mode names no key. In
  // the last row, `tonf` is not read without `ton`, so `lufs` is refused.
  for (const row& r : rows) {
    auto parsed = parse(r.changes);
    ASSERT_FALSE(parsed.has_value()) << r.message;
    EXPECT_EQ(parsed.error().message, r.message);
  }
}

}  // namespace valix
