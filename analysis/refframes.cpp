#include "analysis/refframes.h"

#include <algorithm>

namespace valix {

namespace {

// Bounds the work whatever the length: 2000 transforms at most.
constexpr std::int64_t kMaxFrames = 2000;
// Length of the passages whose tunings the variation test compares, seconds.
constexpr std::int64_t kSegmentSeconds = 300;
// A segment needs this many frames at least to be worth a measurement of its own.
constexpr std::int64_t kFramesPerSegment = 40;

}  // namespace

refFrames layFrames(int rateHz, std::int64_t n) {
  refFrames f;
  f.size = rateHz <= 50000 ? 32768 : 65536;
  if (n < f.size) return f;
  f.count = std::clamp((n - f.size) / (f.size / 2) + 1, std::int64_t{1}, kMaxFrames);
  const std::int64_t spans = rateHz > 0 ? n / (kSegmentSeconds * rateHz) : 0;
  f.segments = std::max(std::min(spans, f.count / kFramesPerSegment), std::int64_t{1});
  return f;
}

std::int64_t frameStart(const refFrames& f, std::int64_t n, std::int64_t j) {
  return (n - f.size) * j / std::max(f.count - 1, std::int64_t{1});
}

int segmentOf(const refFrames& f, std::int64_t j) {
  return static_cast<int>(j * f.segments / f.count);
}

}  // namespace valix
