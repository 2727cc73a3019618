#include "audio/writeFLAC.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/bitWriter.h"
#include "audio/bufferedWriter.h"
#include "audio/fileSink.h"
#include "audio/flacFrame.h"
#include "audio/flacHeader.h"
#include "audio/flacTags.h"
#include "audio/md5.h"
#include "audio/pcm.h"

namespace valix {

namespace {

constexpr std::uint32_t largestFrameField = 0xFFFFFF;  // 24-bit STREAMINFO field
// Room for any frame, so that the frame buffer never grows. A FIXED subframe's residual codes
// are shorter than a verbatim body, so each subframe takes at most 4096 samples of 4 bytes plus
// 64 bytes of header and warm-up; 64 more hold the frame header and the CRC.
constexpr std::size_t frameBufferBytes = 2 * (flacBlockSamples * 4 + 64) + 64;

// Everything a stream needs from frame to frame, allocated once.
struct encoder {
  std::array<std::vector<std::int32_t>, 2> block{std::vector<std::int32_t>(flacBlockSamples),
                                                 std::vector<std::int32_t>(flacBlockSamples)};
  std::vector<std::int32_t> scratch = std::vector<std::int32_t>(flacBlockSamples);
  std::vector<std::uint8_t> md5Bytes = std::vector<std::uint8_t>(flacBlockSamples * 2 * 4);
  bitWriter frameBits{.buffer = std::vector<std::uint8_t>(frameBufferBytes)};
  md5 digest;
};

// Writes every frame through out and flushes it; returns the smallest and largest frame sizes
// in bytes, or the sink's error.
result<std::array<std::uint32_t, 2>> writeFrames(encoder& e, bufferedWriter& out, int bits,
                                                 const stereo& x, progress* sink) {
  const std::size_t frames = x.frames();
  progressCounter counted({sink, "encodage FLAC"}, frames);
  const int bytesPerSample = bits / 8;
  std::uint32_t smallest = largestFrameField, largest = 0;
  std::uint64_t index = 0;
  for (std::size_t begin = 0; begin < frames; begin += flacBlockSamples, ++index) {
    const std::size_t n = std::min<std::size_t>(flacBlockSamples, frames - begin);
    const auto left = std::span(e.block[0]).first(n);
    const auto right = std::span(e.block[1]).first(n);
    quantize(std::span(x.ch[0]).subspan(begin, n), bits, left);
    quantize(std::span(x.ch[1]).subspan(begin, n), bits, right);
    interleaveBytes(left, right, bytesPerSample, e.md5Bytes.data());
    e.digest.update(std::span(e.md5Bytes).first(n * 2 * bytesPerSample));

    e.frameBits.clear();
    frame(e.frameBits, index, left, right, bits, e.scratch);
    const auto bytes = e.frameBits.bytes();
    if (auto written = out.write(bytes); !written) return std::unexpected(written.error());
    smallest = std::min(smallest, static_cast<std::uint32_t>(bytes.size()));
    largest = std::max(largest, static_cast<std::uint32_t>(bytes.size()));
    counted.advance(n);
  }
  if (auto flushed = out.flush(); !flushed) return std::unexpected(flushed.error());
  counted.finish();
  // Without any frame both sizes are unknown, which STREAMINFO writes as 0.
  if (largest == 0) smallest = 0;
  return std::array{smallest, largest};
}

// Writes the whole stream into an open file, the final header last, in place.
status writeStream(fileSink& file, int rateHz, int bits, const stereo& x, const tags& meta,
                   progress* sink) {
  encoder e;
  bufferedWriter out(file);
  const std::uint64_t totalSamples = x.frames();
  const std::vector<std::uint8_t> tagBlocks = flacTagBlocks(meta);
  const bool blocksFollow = !tagBlocks.empty();
  // A failure resurfaces below.
  (void)out.write(flacHeader(rateHz, bits, totalSamples, 0, 0, {}, blocksFollow));
  (void)out.write(tagBlocks);
  const auto sizes = writeFrames(e, out, bits, x, sink);
  if (!sizes) return std::unexpected(sizes.error());
  return file.writeAt(0, flacHeader(rateHz, bits, totalSamples, (*sizes)[0], (*sizes)[1],
                                    e.digest.finish(), blocksFollow));
}

}  // namespace

status writeFLACFile(const std::string& path, int rateHz, int bits, const stereo& x,
                     const tags& meta, progress* sink) {
  return writeNewFile(
      path, [&](fileSink& file) { return writeStream(file, rateHz, bits, x, meta, sink); });
}

}  // namespace valix
