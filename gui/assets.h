#pragma once
#include <string_view>

namespace valix {

// The page and its two scripts, linked into the executable at build time (web/index.html,
// web/brain.js, and lamejs's dist/lamejs.iife.js from npm). Static storage; never copied.
std::string_view pageHtml();
std::string_view lameJs();
std::string_view brainJs();

}  // namespace valix
