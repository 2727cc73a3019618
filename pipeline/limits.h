#pragma once

namespace valix {

// Longest track either road of the window accepts: 2 h 10, which bounds the 64-bit sample
// buffers a render or an analysis holds.
inline constexpr int maxTrackMinutes = 130;
inline constexpr double maxTrackSeconds = maxTrackMinutes * 60.0;

// Whether a track of `seconds` is longer than either road of the window accepts.
inline bool beyondTrackLimit(double seconds) { return seconds > maxTrackSeconds; }

}  // namespace valix
