#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace valix {

// A JSON value whose object keys keep the order in which they were inserted, so that a record
// is written with its keys in declaration order. Fill tables (std::map) in their own order to
// get keys in ascending byte order.
using json = nlohmann::ordered_json;

// Shortest decimal text that reads back to exactly x: 440 → "440", 0.1 → "0.1",
// 1e-7 → "1e-7", -0.0 → "-0", 1e21 → "1e+21" (plain digits from 1e-6 up to below 1e21,
// exponent form outside). Not-a-number and infinities give "null", the only JSON for them.
std::string jsonNumber(double x);

// The string s as a JSON string literal with its quotes: '"', '\\' and control characters
// escaped, valid UTF-8 passed through, each byte of an invalid UTF-8 sequence given as \ufffd.
std::string jsonString(std::string_view s);

// Compact JSON text of v (no spaces, no final line feed): keys in insertion order, integers
// as integers, floating-point numbers by jsonNumber. Never throws except on memory exhaustion.
std::string jsonText(const json& v);

// A table of numbers as a JSON object, keys in ascending byte order.
json tableJSON(const std::map<std::string, double>& table);

}  // namespace valix
