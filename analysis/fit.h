#pragma once
#include <cstddef>
#include <vector>

#include "audio/stereo.h"
#include "dsp/frameSource.h"

namespace valix {

// A track fitted to exactly ⌊seconds · rateHz⌋ frames: a longer track is cut, a shorter one has
// its sounding part (silence below 0.003 trimmed, unless under a second of sound is left)
// repeated with constant-power crossfades of at most 6 s; then the end fades out linearly over
// at most 10 s. With fewer than one frame asked for, or an empty track, it is the track as it
// is. The fitted frames are computed as they are read, stretch by stretch, from the track that
// this source holds: an hour-long programme made from a song never exists whole.
class fittedTrack final : public frameSource {
 public:
  fittedTrack(int rateHz, double seconds, stereo track);

  std::size_t frames() const override { return frames_; }
  void read(std::size_t begin, std::size_t count, float* left, float* right) const override;

 private:
  // Frames [begin, end) of one channel (end at most frames_) to out.
  void readChannel(const channelData& channel, std::size_t begin, std::size_t end,
                   float* out) const;

  stereo track_;
  std::size_t frames_ = 0;
  // The passes: the body is frames [first_, first_ + length_) of the track; pass i starts at
  // i · period_, over the previous one's last crossfade frames, and the last of the passes_
  // runs to the end.
  std::size_t first_ = 0, length_ = 0, period_ = 1, passes_ = 1;
  std::vector<double> fadeOut_, fadeIn_;  // of the previous pass and of the next, per frame
  std::size_t fade_ = 0;  // frames of the final fade-out
};

}  // namespace valix
