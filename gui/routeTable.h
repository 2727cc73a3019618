#pragma once
#include <array>
#include <string_view>

namespace valix {

// Every route lives under the prefix "/" + token + "/"; a GET route also answers HEAD.
enum class routeMethod { get, post };

// The routes, each handled by one case of a switch without a default, so that a route added here
// and left without its handler is a compiler warning (-Wswitch).
enum class route { page, alive, activite, result, analyze, brainJs, render, progres, mp3, hrtf };

struct routeEntry {
  route id;
  std::string_view name;  // path after the prefix; empty for the page itself
  routeMethod method;
};

// The ten routes, in the order in which they are registered.
inline constexpr std::array<routeEntry, 10> routeTable{{
    {route::page, "", routeMethod::get},
    {route::alive, "alive", routeMethod::get},        // heartbeat stream
    {route::activite, "activite", routeMethod::get},  // activity bytes of the last render
    {route::result, "result", routeMethod::get},      // the last result file
    {route::analyze, "analyze", routeMethod::post},   // analysis request
    {route::brainJs, "brain.js", routeMethod::get},   // brain illustration script
    {route::render, "render", routeMethod::post},     // render request
    {route::progres, "progres", routeMethod::get},    // the running render's progress, no lock
    {route::mp3, "mp3", routeMethod::post},           // the current result made an MP3
    {route::hrtf, "hrtf", routeMethod::post},  // a measured set (SOFA file) for the session
}};

}  // namespace valix
