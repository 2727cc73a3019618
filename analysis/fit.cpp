#include "analysis/fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace valix {

namespace {

// Samples below this magnitude in both channels count as silence at the ends of a loop.
constexpr double kSilence = 0.003;
// Longest crossfade between passes and longest final fade, seconds.
constexpr std::size_t kCrossfadeSec = 6;
constexpr std::size_t kFadeOutSec = 10;

bool silentAt(const stereo& s, std::size_t i) {
  return std::fabs(s.ch[0][i]) < kSilence && std::fabs(s.ch[1][i]) < kSilence;
}

// Repeats body (L frames) into n frames, each pass starting X frames before the previous ends.
channelData loop(std::span<const float> body, std::size_t n, std::span<const double> fadeOut,
                 std::span<const double> fadeIn) {
  const std::size_t length = body.size(), overlap = fadeIn.size();
  channelData out(n);
  std::copy(body.begin(), body.end(), out.begin());
  std::size_t pos = length;
  while (pos < n) {
    const std::size_t start = pos - overlap;
    const std::size_t end = std::min(length, n - start);
    for (std::size_t k = 0; k < end; ++k) {
      float& y = out[start + k];
      y = k < overlap ? static_cast<float>(fadeOut[k] * y + fadeIn[k] * body[k]) : body[k];
    }
    pos = start + length;
  }
  return out;
}

}  // namespace

stereo fit(int rateHz, double seconds, stereo track) {
  const double wanted = seconds * rateHz;
  if (!(wanted >= 1) || track.frames() == 0) return track;
  const auto n = static_cast<std::size_t>(wanted);
  const std::size_t rate = static_cast<std::size_t>(rateHz);
  const std::size_t length = track.frames();

  if (length >= n) {
    for (auto& c : track.ch) c.resize(n);
  } else {
    std::size_t a = 0, b = length;
    while (a < length && silentAt(track, a)) ++a;
    while (b > a && silentAt(track, b - 1)) --b;
    if (b - a < rate) {
      a = 0;
      b = length;
    }
    const std::size_t loopLength = b - a;
    const std::size_t overlap = std::min(loopLength / 4, kCrossfadeSec * rate);
    std::vector<double> fadeOut(overlap), fadeIn(overlap);
    for (std::size_t k = 0; k < overlap; ++k) {
      const double theta =
          (static_cast<double>(k) + 0.5) * (std::numbers::pi / 2) / static_cast<double>(overlap);
      fadeOut[k] = std::cos(theta);
      fadeIn[k] = std::sin(theta);
    }
    for (auto& c : track.ch) {
      const std::span<const float> body(c.data() + a, loopLength);
      c = loop(body, n, fadeOut, fadeIn);
    }
  }

  const std::size_t fade = std::min(n / 4, kFadeOutSec * rate);
  for (auto& c : track.ch)
    for (std::size_t j = 0; j < fade; ++j)
      c[n - 1 - j] =
          static_cast<float>(c[n - 1 - j] * (static_cast<double>(j) / static_cast<double>(fade)));
  return track;
}

}  // namespace valix
