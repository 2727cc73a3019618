/*
 * Checks the JSON writer: jsonNumber for doubles, jsonString for escaping and UTF-8 repair, and
 * jsonText for whole values built with the json type and tableJSON. Number tests pair doubles with
 * their exact text, then require 20000 random finite doubles to come back bit for bit through
 * strtod. Text tests compare complete serialized strings, so key order is part of the contract:
 * object keys keep insertion order, while tableJSON keys come out in byte order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "analysis/json.h"

namespace valix {

namespace {

// A double and the exact text jsonNumber must give for it; the text also labels a failing case.
struct numberCase {
  double value;
  const char* text;
};

// The forms a JSON reader and a person both expect: integers without a fraction, the shortest
// digits that round-trip, exponents without padding zeros outside [1e-6, 1e21).
const numberCase kNumbers[] = {
    {440, "440"},
    {0.1, "0.1"},
    {432.5, "432.5"},
    {-26.0, "-26"},
    {0.0, "0"},
    {-0.0, "-0"},
    {1e-7, "1e-7"},
    {1e-6, "0.000001"},
    {-2.5e-9, "-2.5e-9"},
    {1e20, "100000000000000000000"},
    {1e21, "1e+21"},
    {1.7976931348623157e308, "1.7976931348623157e+308"},
    {5e-324, "5e-324"},
    {1.0 / 3, "0.3333333333333333"},
    {0.1 + 0.2, "0.30000000000000004"},
    {26460000, "26460000"},
};

TEST(JsonNumber, WritesShortestForm) {
  for (const numberCase& c : kNumbers) EXPECT_EQ(jsonNumber(c.value), c.text) << c.text;
}

TEST(JsonNumber, ReadsBackToTheSameDouble) {
  // The fixed seed keeps the sample reproducible. Reinterpreting random 64-bit patterns as doubles
  // reaches subnormals, both zeros and every exponent. NaN and infinity patterns are skipped
  // without counting, so exactly 20000 finite values are checked.
  std::mt19937_64 gen(7);
  std::uniform_int_distribution<std::uint64_t> bits;
  int checked = 0;
  while (checked < 20000) {
    const std::uint64_t b = bits(gen);
    double x;
    std::memcpy(&x, &b, sizeof x);
    if (!std::isfinite(x)) continue;
    ++checked;
    const std::string text = jsonNumber(x);
    const double back = std::strtod(text.c_str(), nullptr);
    // The bits are compared rather than the values, so -0 must come back as -0; operator== would
    // accept 0 for it.
    ASSERT_EQ(std::memcmp(&back, &x, sizeof x), 0) << text;
  }
}

TEST(JsonNumber, NonFiniteBecomesNull) {
  EXPECT_EQ(jsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(jsonNumber(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(jsonNumber(-std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonString, EscapesWhatJsonRequires) {
  EXPECT_EQ(jsonString("Binaural, oreille gauche"), "\"Binaural, oreille gauche\"");
  EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(jsonString("l1\nl2\t\r\b\f"), "\"l1\\nl2\\t\\r\\b\\f\"");
  EXPECT_EQ(jsonString(std::string("\x01\x1f", 2)), "\"\\u0001\\u001f\"");
  // The explicit length 3 keeps the embedded NUL, which would otherwise end the literal.
  EXPECT_EQ(jsonString(std::string("a\0b", 3)), "\"a\\u0000b\"");
  // French text passes through as UTF-8; broken sequences cannot reach the page as invalid JSON.
  EXPECT_EQ(jsonString("Réverbération"), "\"Réverbération\"");
  EXPECT_EQ(jsonString("\xE2\x82\xAC \xF0\x9F\x8E\xB5"), "\"\xE2\x82\xAC \xF0\x9F\x8E\xB5\"");
  EXPECT_EQ(jsonString("a\xC3"), "\"a\\ufffd\"");
  EXPECT_EQ(jsonString("\xC0\xAF"), "\"\\ufffd\\ufffd\"");
  EXPECT_EQ(jsonString("\xED\xA0\x80"), "\"\\ufffd\\ufffd\\ufffd\"");
}

TEST(JsonText, KeepsInsertionOrderAndNumberForms) {
  json record = json::object();
  record["seconds"] = 60.0;
  record["rate"] = 44100;
  record["level"] = -180.0;
  record["hrtf"] = false;
  record["tones"] = nullptr;
  record["notes"] = json::array({"un", "deux"});
  // The table is given out of order and comes out as Z, dose8, salle, tour, because upper-case Z
  // sorts before every lower-case letter.
  record["d8"] = tableJSON({{"salle", 18}, {"dose8", 85}, {"tour", 12.5}, {"Z", 0.1}});
  record["ref"] = json::object({{"la", 432.0}, {"varies", true}});
  EXPECT_EQ(jsonText(record),
            "{\"seconds\":60,\"rate\":44100,\"level\":-180,\"hrtf\":false,\"tones\":null,"
            "\"notes\":[\"un\",\"deux\"],\"d8\":{\"Z\":0.1,\"dose8\":85,\"salle\":18,"
            "\"tour\":12.5},\"ref\":{\"la\":432,\"varies\":true}}");
}

TEST(JsonText, EmptyContainersAndNonFiniteInside) {
  json v = json::object();
  v["a"] = json::array();
  v["o"] = json::object();
  v["x"] = std::numeric_limits<double>::quiet_NaN();
  // The full digits of the uint64 and int64 extremes show they are not passed through double,
  // which cannot hold them exactly.
  v["u"] = std::uint64_t{18446744073709551615u};
  // The minimum is written as -9223372036854775807 - 1 because 9223372036854775808 does not fit in
  // int64 before negation.
  v["i"] = std::int64_t{-9223372036854775807 - 1};
  EXPECT_EQ(jsonText(v),
            "{\"a\":[],\"o\":{},\"x\":null,\"u\":18446744073709551615,"
            "\"i\":-9223372036854775808}");
  // The text is valid JSON that a standard reader takes back with the same values.
  const json back = json::parse(jsonText(v));
  EXPECT_TRUE(back["x"].is_null());
  EXPECT_EQ(back["i"].get<std::int64_t>(), v["i"].get<std::int64_t>());
}

TEST(JsonText, TableKeysInByteOrder) {
  // Upper case before lower case, and UTF-8 letters (lead byte 0xC3) after all of ASCII.
  EXPECT_EQ(
      jsonText(tableJSON({{"\xC3\xA9t\xC3\xA9", 1}, {"b", 2}, {"B", 3}, {"a", 4}, {"ab", 5}})),
      "{\"B\":3,\"a\":4,\"ab\":5,\"b\":2,\"\xC3\xA9t\xC3\xA9\":1}");
  EXPECT_EQ(jsonText(tableJSON({})), "{}");
}

}  // namespace

}  // namespace valix
