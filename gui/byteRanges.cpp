/*
 * Turns a Range header into byte ranges for a file of known size. Each comma-separated part is
 * parsed as "first-last" or "-suffix", then clipped or dropped. The list is then checked against
 * the file size. Empty parts between commas are skipped.
 */
#include "gui/byteRanges.h"

#include <charconv>
#include <optional>

#include "gui/trimmed.h"

namespace valix {

// A plain decimal number (no sign) that fits in 63 bits.
static std::optional<std::uint64_t> decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v > INT64_MAX) return std::nullopt;
  return v;
}

rangePlan planRanges(std::string_view header, std::uint64_t size) {
  if (header.empty()) return {};
  constexpr std::string_view unit = "bytes=";
  if (!header.starts_with(unit)) return {rangeVerdict::invalid, {}};
  header.remove_prefix(unit.size());
  rangePlan plan{rangeVerdict::partial, {}};
  bool dropped = false;
  while (true) {
    auto comma = header.find(',');
    std::string_view part = trimmed(header.substr(0, comma));
    if (!part.empty()) {
      auto dash = part.find('-');
      if (dash == std::string_view::npos) return {rangeVerdict::invalid, {}};
      std::string_view first = trimmed(part.substr(0, dash));
      std::string_view last = trimmed(part.substr(dash + 1));
      if (first.empty()) {
        // "-n": the last n bytes. A suffix of zero bytes asks for nothing.
        auto n = decimal(last);
        if (!n) return {rangeVerdict::invalid, {}};
        if (*n == 0 || size == 0) {
          dropped = true;
        } else {
          // Size 1000: "-300" gives {700, 300}, while "-5000" clips to {0, 1000}.
          std::uint64_t length = *n < size ? *n : size;
          plan.ranges.push_back({size - length, length});
        }
      } else {
        auto start = decimal(first);
        if (!start) return {rangeVerdict::invalid, {}};
        std::uint64_t end = size == 0 ? 0 : size - 1;
        if (!last.empty()) {
          auto e = decimal(last);
          if (!e || *e < *start) return {rangeVerdict::invalid, {}};
          // Size 1000: "900-2000" clips to {900, 100}; an end before its start was already refused
          // as invalid.
          if (*e < end) end = *e;
        }
        if (*start >= size) {
          dropped = true;
        } else {
          plan.ranges.push_back({*start, end - *start + 1});
        }
      }
    }
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  if (plan.ranges.empty()) {
    // Only dropped parts, such as "2000-" on 1000 bytes, give 416. A header of empty parts like
    // "bytes=," falls back to the whole file.
    if (dropped) return {rangeVerdict::unsatisfiable, {}};
    return {};
  }
  std::uint64_t total = 0;
  for (const byteRange& r : plan.ranges) {
    total += r.length;
    // "0-999,0-999" on 1000 bytes adds up to 2000, so the whole file is sent once instead of
    // twice.
    if (total > size) return {};
  }
  return plan;
}

}  // namespace valix
