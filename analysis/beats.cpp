#include "analysis/beats.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "analysis/toneControls.h"
#include "dsp/workers.h"

namespace valix {

namespace {

// Length of the fade-in and fade-out when the track is long enough (4 s or more).
constexpr double rampSeconds = 2;

// Frames whose sines come from their block's first one: at that frame the phase is computed
// from the frame index, so no error builds up over hours; within the block, by the angle-sum
// formula with tabled offsets, exact to a few units in the last place of a double (1e-15 of
// the tone's level), with no sine to compute per frame. Blocks start at multiples of this
// length whoever computes them, so any number of workers gives the same samples.
constexpr std::size_t blockFrames = 1024;

// One tone: the phase of frame j is radiansPerFrame · j / rateHz, as one sine's argument.
struct oscillator {
  double radiansPerFrame = 0;
  int rateHz = 1;
  std::vector<double> offsetSin, offsetCos;  // of the phase of frames 0 … blockFrames − 1

  oscillator(double frequencyHz, int rate)
      : radiansPerFrame(2 * std::numbers::pi * frequencyHz), rateHz(rate) {
    for (std::size_t k = 0; k < blockFrames; ++k) {
      offsetSin.push_back(std::sin(phase(k)));
      offsetCos.push_back(std::cos(phase(k)));
    }
  }

  double phase(std::size_t j) const { return radiansPerFrame * static_cast<double>(j) / rateHz; }

  // Adds envelope · sine to the frames [begin, end) of x, one block from its first frame, the
  // envelope holding the level of each. Returns the largest magnitude of the samples written.
  double addBlock(std::size_t begin, std::size_t end, const std::vector<double>& envelope,
                  channelData& x) const {
    const double s = std::sin(phase(begin)), c = std::cos(phase(begin));
    double peak = 0;
    for (std::size_t j = begin; j < end; ++j) {
      const std::size_t k = j - begin;
      x[j] = static_cast<float>(x[j] + (s * offsetCos[k] + c * offsetSin[k]) * envelope[k]);
      peak = std::max(peak, double{std::abs(x[j])});
    }
    return peak;
  }
};

}  // namespace

void addBeats(int rateHz, double carrierHz, double beatHz, double level, stereo& track) {
  const std::size_t n = track.frames();
  const double rampFrames = std::min(rampSeconds * rateHz, 0.5 * static_cast<double>(n));
  const oscillator left(carrierHz, rateHz), right(carrierHz + beatHz, rateHz);
  // The workers share the track out by whole blocks; the peak is the largest of theirs.
  const std::size_t workers = processorCount();
  const std::size_t blocks = (n + blockFrames - 1) / blockFrames;
  const std::size_t share = std::max<std::size_t>(1, (blocks + workers - 1) / workers);
  std::vector<double> peaks(workers, 0.0);
  runRanges(blocks, share, [&](std::size_t firstBlock, std::size_t endBlock) {
    std::vector<double> envelope(blockFrames);
    double peak = 0;
    for (std::size_t b = firstBlock; b < endBlock; ++b) {
      const std::size_t begin = b * blockFrames, end = std::min(n, begin + blockFrames);
      for (std::size_t j = begin; j < end; ++j) {
        const double edgeFrames = static_cast<double>(std::min(j, n - 1 - j));
        envelope[j - begin] = std::min(1.0, edgeFrames / rampFrames) * level;
      }
      peak = std::max(peak, left.addBlock(begin, end, envelope, track.ch[0]));
      peak = std::max(peak, right.addBlock(begin, end, envelope, track.ch[1]));
    }
    peaks[firstBlock / share] = peak;
  });
  limitPeak(*std::max_element(peaks.begin(), peaks.end()), track);
}

}  // namespace valix
