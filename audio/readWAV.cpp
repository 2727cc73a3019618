#include "audio/readWAV.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/wavLayout.h"
#include "audio/wavSamples.h"
#include "dsp/workers.h"

namespace valix {

namespace {

// Frames below which a file is converted by one thread: starting another one costs more.
constexpr std::size_t framesPerWorker = std::size_t{1} << 16;

unsigned workersFor(std::size_t frames) {
  return static_cast<unsigned>(
      std::clamp<std::size_t>(frames / framesPerWorker, 1, processorCount()));
}

// From this magnitude on a 64-bit float rounds to a 32-bit infinity: halfway between the largest
// float and 2^128, where rounding to even goes up.
constexpr double floatOverflow = 0x1.ffffffp127;
constexpr std::size_t float64Bytes = 8;

// Whether the 64-bit float sample at p is a value (not a NaN nor an infinity, which are silence)
// too large for the track's 32-bit samples.
bool beyondFloats(const std::uint8_t* p) {
  std::uint64_t bits = 0;
  for (std::size_t b = 0; b < float64Bytes; ++b) bits |= std::uint64_t{p[b]} << (8 * b);
  const double magnitude = std::fabs(std::bit_cast<double>(bits));
  return magnitude >= floatOverflow && magnitude <= std::numeric_limits<double>::max();
}

// Whether a 64-bit float file holds such a value in one of the two channels that are read. It
// would be read as an infinity, and render as silence: the file is refused instead.
bool holdsValuesBeyondFloats(std::span<const std::uint8_t> data, std::size_t channels) {
  const std::size_t frameBytes = float64Bytes * channels;
  const std::size_t frames = data.size() / frameBytes;
  const std::size_t rightOffset = channels > 1 ? float64Bytes : 0;
  std::atomic<bool> found = false;
  splitWork(frames, workersFor(frames), [&](std::size_t begin, std::size_t end) {
    bool beyond = false;
    const std::uint8_t* frame = data.data() + begin * frameBytes;
    for (std::size_t j = begin; j < end; ++j, frame += frameBytes)
      beyond = beyond | beyondFloats(frame) | beyondFloats(frame + rightOffset);
    if (beyond) found = true;
  });
  return found;
}

// Converts every whole frame into both output channels, in contiguous ranges over the workers.
result<stereo> convertData(const wavFormat& format, std::span<const std::uint8_t> data) {
  const frameConverter convert = converterFor(format);
  if (!convert) return fail("format WAV non pris en charge");
  const std::size_t channels = format.channels;
  if (format.tag == wavFormatFloat && format.bitsPerSample == 64 &&
      holdsValuesBeyondFloats(data, channels)) {
    return fail(overflowMessage);
  }
  const std::size_t frameBytes = sampleBytes(format) * channels;
  const std::size_t frames = data.size() / frameBytes;
  stereo out;
  out.ch[0].resize(frames);
  out.ch[1].resize(frames);
  splitWork(frames, workersFor(frames), [&](std::size_t begin, std::size_t end) {
    convert(data.data() + begin * frameBytes, end - begin, channels, out.ch[0].data() + begin,
            out.ch[1].data() + begin);
  });
  return out;
}

}  // namespace

result<decoded> readWAV(std::span<const std::uint8_t> bytes) {
  const auto readAt = [bytes](std::uint64_t at, std::size_t n, std::uint8_t* to) {
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes.size() - at));
    std::memcpy(to, bytes.data() + at, got);
    return got;
  };
  auto layout = findWAVLayout(readAt, bytes.size());
  if (!layout) return std::unexpected(std::move(layout.error()));
  auto signal =
      convertData(layout->format, bytes.subspan(static_cast<std::size_t>(layout->dataStart),
                                                static_cast<std::size_t>(layout->dataBytes)));
  if (!signal) return std::unexpected(std::move(signal.error()));
  return decoded{static_cast<int>(layout->format.rateHz), std::move(*signal)};
}

}  // namespace valix
