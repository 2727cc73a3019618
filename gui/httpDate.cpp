#include "gui/httpDate.h"

#include <array>

namespace valix {

std::string httpDate(std::time_t t) {
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return std::string(text, n);
}

std::optional<std::time_t> parseHttpDate(std::string_view text) {
  // strptime reads English names only in the "C" locale, which the program never leaves.
  static constexpr std::array<const char*, 3> forms = {
      "%a, %d %b %Y %H:%M:%S GMT",  // IMF-fixdate
      "%A, %d-%b-%y %H:%M:%S GMT",  // RFC 850
      "%a %b %e %H:%M:%S %Y",       // asctime
  };
  std::string copy(text);
  for (const char* form : forms) {
    std::tm parts{};
    const char* end = strptime(copy.c_str(), form, &parts);
    if (end != nullptr && *end == '\0') return timegm(&parts);
  }
  return std::nullopt;
}

}  // namespace valix
