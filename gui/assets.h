#pragma once
#include <string_view>

namespace valix {

// The page and its script, linked into the executable at build time (web/index.html,
// web/brain.js). Static storage; never copied.
std::string_view pageHtml();
std::string_view brainJs();

}  // namespace valix
