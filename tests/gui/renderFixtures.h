#pragma once
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>

#include "serverProcess.h"

namespace valix {

// A stereo 16-bit WAV of `seconds` at rateHz: a 440 Hz sine (so that the result has a clear A)
// at amplitude 0.4 on both channels, with a little 660 Hz on the right to make them differ.
inline std::string toneTrack(int rateHz, double seconds) {
  auto frames = static_cast<std::size_t>(seconds * rateHz);
  return wavFile(rateHz, 2, 16, frames, [rateHz](std::size_t f, int c) {
    double t = static_cast<double>(f) / rateHz;
    double v = 0.4 * std::sin(2 * std::numbers::pi * 440 * t);
    if (c == 1) v += 0.1 * std::sin(2 * std::numbers::pi * 660 * t);
    return v;
  });
}

// Posts a render; the answer, or a null result when the connection failed.
inline httplib::Result postRender(const serverProcess& server, httplib::Client& client,
                                  const queryChanges& changes, const std::string& body) {
  return client.Post(server.prefix + "render?" + renderQuery(changes), body, "audio/wav");
}

}  // namespace valix
