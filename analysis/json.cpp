#include "analysis/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace valix {

namespace {

// Plain digits are used from this magnitude up to kExpAbove; outside it the exponent form is
// shorter and is what JavaScript and most JSON writers produce too.
constexpr double kPlainFrom = 1e-6;
constexpr double kExpAbove = 1e21;

// Shortest round-trip text in the given format.
std::string shortest(double x, std::chars_format format) {
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), x, format);
  return std::string(buf.data(), ec == std::errc{} ? end : buf.data());
}

// "1e-07" → "1e-7", "1.5e+21" stays: the exponent loses its leading zeros.
std::string trimExponent(std::string s) {
  std::size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::size_t digits = e + 2;  // after the sign
  std::size_t first = digits;
  while (first + 1 < s.size() && s[first] == '0') ++first;
  s.erase(digits, first - digits);
  return s;
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  std::size_t n = 0;
  std::uint32_t code = 0;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    code = c & 0x07;
  } else
    return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF) return 0;
  return n;
}

void append(std::string& out, const json& v) {
  switch (v.type()) {
    case json::value_t::null:
    case json::value_t::discarded: out += "null"; return;
    case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
    case json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
    case json::value_t::number_float: out += jsonNumber(v.get<double>()); return;
    case json::value_t::string: out += jsonString(v.get_ref<const std::string&>()); return;
    case json::value_t::binary: out += "null"; return;
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const json& item : v) {
        if (!first) out += ',';
        first = false;
        append(out, item);
      }
      out += ']';
      return;
    }
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out += ',';
        first = false;
        out += jsonString(key);
        out += ':';
        append(out, item);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string jsonNumber(double x) {
  if (!std::isfinite(x)) return "null";
  const double a = std::fabs(x);
  if (a == 0 || (a >= kPlainFrom && a < kExpAbove)) return shortest(x, std::chars_format::fixed);
  return trimExponent(shortest(x, std::chars_format::scientific));
}

std::string jsonString(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      case '\b':
        out += "\\b";
        ++i;
        continue;
      case '\f':
        out += "\\f";
        ++i;
        continue;
      default: break;
    }
    if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      ++i;
      continue;
    }
    const std::size_t n = utf8Length(s, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  out += '"';
  return out;
}

std::string jsonText(const json& v) {
  std::string out;
  append(out, v);
  return out;
}

json tableJSON(const std::map<std::string, double>& table) {
  // std::map orders std::string keys by char_traits<char>::compare, which compares bytes as
  // unsigned values: the byte order that the records promise.
  json j = json::object();
  for (const auto& [key, value] : table) j[key] = value;
  return j;
}

}  // namespace valix
