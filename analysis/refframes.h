#pragma once
#include <cstdint>

namespace valix {

// Where the reference-pitch analysis of a track looks: the transform size, the frames spread
// evenly over the track and the five-minute segments that the variation test compares.
struct refFrames {
  std::int64_t size = 0;      // transform size, samples: 32768 up to 50 kHz, else 65536
  std::int64_t count = 0;     // frames, 1 … 2000 (0 when the track is shorter than size)
  std::int64_t segments = 0;  // whole five-minute spans, at most count ÷ 40, at least 1
};

// Layout for a track of n frames at rateHz (Hz).
refFrames layFrames(int rateHz, std::int64_t n);

// First sample of frame j of a track of n frames: the frames run evenly from 0 to n − size.
std::int64_t frameStart(const refFrames& f, std::int64_t n, std::int64_t j);

// Segment index of frame j.
int segmentOf(const refFrames& f, std::int64_t j);

}  // namespace valix
