/*
 * Unit tests for the query helpers: parsing setting numbers, integer parsing that falls back to
 * zero, reading a bounded setting with its error message, the content type taken from a result
 * file name, and the URL check. Each table pairs an input with its expected result and names the
 * input when a check fails.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gui/openWindow.h"
#include "gui/query.h"
#include "gui/routes.h"

namespace valix {

TEST(query, parseNumber) {
  struct row {
    std::string text;
    std::optional<double> value;
  } rows[] = {
      {"0", 0.0},
      {"0.85", 0.85},
      {"-30", -30.0},
      {"+2.5", 2.5},
      {"1e2", 100.0},
      {".5", 0.5},
      {"7800", 7800.0},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"1,5", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e400", std::nullopt},
      {"++1", std::nullopt},
      {"+-1", std::nullopt},
      {"-", std::nullopt},
  };
  // The whole string must be a number: a leading or trailing space, a comma, hex, a second sign or
  // a lone sign is refused, and so is 1e400, which no double holds.
  for (const row& r : rows) EXPECT_EQ(parseNumber(r.text), r.value) << r.text;
  // NaN and infinities are numbers here; the range check refuses them.
  auto nan = parseNumber("nan");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
  EXPECT_EQ(parseNumber("inf"), INFINITY);
}

TEST(query, parseIntegerOrZero) {
  struct row {
    std::string text;
    long long value;
  } rows[] = {{"44100", 44100}, {"0", 0}, {"+96000", 96000},           {"-5", -5},   {"abc", 0},
              {"44100.0", 0},   {"", 0},  {"99999999999999999999", 0}, {" 48000", 0}};
  // Anything that is not a whole integer within range gives 0, so 0 also stands for unreadable:
  // 44100.0, a 20-digit number and " 48000" all give 0.
  for (const row& r : rows) EXPECT_EQ(parseIntegerOrZero(r.text), r.value) << r.text;
}

TEST(query, settingNumberBoundsAndMessage) {
  httplib::Request req;
  req.params = {{"a", "1"}, {"a", "5"}, {"b", "nan"}, {"c", "inf"}, {"d", "0"}, {"e", "10"}};
  EXPECT_EQ(settingNumber(queryLookup(req), "a", 0, 2).value(), 1);  // only the first value counts
  EXPECT_EQ(settingNumber(queryLookup(req), "d", 0, 10).value(), 0);  // both ends are inside
  EXPECT_EQ(settingNumber(queryLookup(req), "e", 0, 10).value(), 10);
  // NaN, infinity and an absent key all fail and the message names the key; the very wide bounds
  // show that the refusal does not come from the range.
  for (const char* key : {"b", "c", "missing"}) {
    auto r = settingNumber(queryLookup(req), key, -1e300, 1e300);
    ASSERT_FALSE(r.has_value()) << key;
    EXPECT_EQ(r.error().message, std::string("réglage invalide : ") + key);
  }
  // The maximum is inclusive but exact: 10 against a maximum of 9.99 is refused.
  EXPECT_FALSE(settingNumber(queryLookup(req), "e", 0, 9.99).has_value());
}

TEST(query, resultType) {
  EXPECT_EQ(resultType("resultat.wav"), "audio/wav");
  EXPECT_EQ(resultType("resultat.flac"), "audio/flac");
  EXPECT_EQ(resultType("resultat.mp3"), "audio/mpeg");
  // The type is "audio/" followed by what comes after the last dot; a dot only in a folder part,
  // split by / or by \, gives an empty suffix, and x.tar.gz gives gz.
  EXPECT_EQ(resultType("a.b/resultat"), "audio/");
  EXPECT_EQ(resultType("a.b\\resultat"), "audio/");
  EXPECT_EQ(resultType("x.tar.gz"), "audio/gz");
}

TEST(query, looksLikeURL) {
  EXPECT_TRUE(looksLikeURL("http://127.0.0.1:4000/0123/"));
  EXPECT_TRUE(looksLikeURL("https://example.org"));
  EXPECT_TRUE(looksLikeURL("file:///tmp/valix-abc/ouvrir.html"));
  // Refused: no scheme, no host, an empty or spaced host, other schemes, a newline, and a file URL
  // that names a host.
  for (const char* bad : {"", "127.0.0.1:4000/", "http://", "http:///x", "http://a b/", "ftp://x/",
                          "http://a/\n", "file://host/x"}) {
    EXPECT_FALSE(looksLikeURL(bad)) << bad;
  }
}

}  // namespace valix
