#include "gui/query.h"

#include <charconv>
#include <cmath>

std::string firstValue(const httplib::Request& req, const std::string& key) {
  return req.get_param_value(key, 0);
}

std::string extensionOf(const httplib::Request& req) {
  std::string extension = ".";
  extension += firstValue(req, "ext");
  return extension;
}

// from_chars takes no leading "+", which a decimal number may carry.
static std::string_view dropPlus(std::string_view text) {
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

result<double> queryNumber(const httplib::Request& req, const std::string& key, double min,
                           double max) {
  auto v = parseNumber(firstValue(req, key));
  if (!v || !std::isfinite(*v) || *v < min || *v > max) return fail("réglage invalide : " + key);
  return *v;
}
