#pragma once
#include <array>
#include <string_view>

namespace valix {

// Every route lives under the prefix "/" + token + "/"; a GET route also answers HEAD.
enum class routeMethod { get, post };

struct routeEntry {
  std::string_view name;  // path after the prefix; empty for the page itself
  routeMethod method;
};

// The nine routes, in the order in which they are registered.
inline constexpr std::array<routeEntry, 9> routeTable{{
    {"", routeMethod::get},          // the page
    {"lame.js", routeMethod::get},   // MP3 encoder script
    {"alive", routeMethod::get},     // heartbeat stream
    {"activite", routeMethod::get},  // activity bytes of the last render
    {"result", routeMethod::get},    // the last result file
    {"analyze", routeMethod::post},  // analysis request
    {"brain.js", routeMethod::get},  // brain illustration script
    {"render", routeMethod::post},   // render request
    {"progres", routeMethod::get},   // progress of the running render, without the work lock
}};

}  // namespace valix
