#pragma once
#include <string_view>

namespace valix {

// `text` without the blanks (spaces and tabs) at either end, as HTTP reads header values.
inline std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace valix
