/*
 * Turns setting text into numbers with std::from_chars, accepting one leading plus sign, and
 * bounds a looked-up setting, so that an unreadable or out-of-range value becomes a refusal naming
 * its key.
 */
#include "pipeline/settingText.h"

#include <charconv>
#include <cmath>

namespace valix {

// from_chars takes no leading "+", which a decimal number may carry.
static std::string_view dropPlus(std::string_view text) {
  // A second sign after the plus is kept, so "+-5" and "++5" still fail; a lone "+" is kept and
  // fails too.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  return text;
}

std::optional<double> parseNumber(std::string_view text) {
  text = dropPlus(text);
  if (text.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

long long parseIntegerOrZero(std::string_view text) {
  text = dropPlus(text);
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return v;
}

result<double> settingNumber(const settingLookup& value, const std::string& key, double min,
                             double max) {
  auto v = parseNumber(value(key));
  // An absent setting looks up as empty text, which parseNumber refuses, so it fails here too.
  if (!v || !std::isfinite(*v) || *v < min || *v > max) return fail("réglage invalide : " + key);
  return *v;
}

}  // namespace valix
