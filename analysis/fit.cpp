#include "analysis/fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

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

}  // namespace

fittedTrack::fittedTrack(int rateHz, double seconds, stereo track)
    : track_(std::move(track)), frames_(track_.frames()), length_(track_.frames()) {
  const double wanted = seconds * rateHz;
  if (!(wanted >= 1) || track_.frames() == 0) {
    period_ = std::max<std::size_t>(length_, 1);
    return;
  }
  frames_ = static_cast<std::size_t>(wanted);
  const auto rate = static_cast<std::size_t>(rateHz);
  fade_ = std::min(frames_ / 4, kFadeOutSec * rate);
  if (length_ >= frames_) {
    length_ = period_ = frames_;
    return;
  }
  std::size_t a = 0, b = length_;
  while (a < length_ && silentAt(track_, a)) ++a;
  while (b > a && silentAt(track_, b - 1)) --b;
  if (b - a < rate) {
    a = 0;
    b = length_;
  }
  first_ = a;
  length_ = b - a;
  const std::size_t overlap = std::min(length_ / 4, kCrossfadeSec * rate);
  for (std::size_t k = 0; k < overlap; ++k) {
    const double theta =
        (static_cast<double>(k) + 0.5) * (std::numbers::pi / 2) / static_cast<double>(overlap);
    fadeOut_.push_back(std::cos(theta));
    fadeIn_.push_back(std::sin(theta));
  }
  period_ = length_ - overlap;
  // Passes follow one another while the last one ends before the result does.
  passes_ = 1 + (frames_ - length_ + period_ - 1) / period_;
}

void fittedTrack::readChannel(const channelData& channel, std::size_t begin, std::size_t end,
                              float* out) const {
  const float* body = channel.data() + first_;
  const std::size_t overlap = fadeIn_.size();
  for (std::size_t j = begin; j < end;) {
    // The pass that frame j is in, and how far into it: the last pass runs to the end.
    const std::size_t pass = std::min(j / period_, passes_ - 1);
    const std::size_t at = j - pass * period_;
    const std::size_t runEnd = pass + 1 < passes_ ? std::min(end, (pass + 1) * period_) : end;
    std::size_t k = at;
    // Over the previous pass's end: the two passes mixed at constant power, the previous one as
    // it stood, in 32 bits.
    for (; pass > 0 && k < overlap && j < runEnd; ++k, ++j)
      out[j - begin] = static_cast<float>(fadeOut_[k] * body[k + period_] + fadeIn_[k] * body[k]);
    std::copy(body + k, body + k + (runEnd - j), out + (j - begin));
    j = runEnd;
  }
  // The final fade-out: a gain of (frames from the end) ÷ fade.
  for (std::size_t j = std::max(begin, frames_ - fade_); j < end; ++j) {
    const std::size_t fromEnd = frames_ - 1 - j;
    out[j - begin] = static_cast<float>(
        out[j - begin] * (static_cast<double>(fromEnd) / static_cast<double>(fade_)));
  }
}

void fittedTrack::read(std::size_t begin, std::size_t count, float* left, float* right) const {
  const std::size_t end = std::min(frames_, begin + count);
  float* const outs[2] = {left, right};
  for (int c = 0; c < 2; ++c) {
    if (begin < end) readChannel(track_.ch[c], begin, end, outs[c]);
    std::fill(outs[c] + (end > begin ? end - begin : 0), outs[c] + count, 0.0f);
  }
}

}  // namespace valix
