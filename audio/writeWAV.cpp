#include "audio/writeWAV.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio/bufferedWriter.h"
#include "audio/fileSink.h"
#include "audio/pcm.h"
#include "audio/wavHeader.h"
#include "dsp/workers.h"

namespace valix {

namespace {

// Frames converted per step: large enough to amortise the loop, small enough for the stack.
constexpr std::size_t chunkFrames = 4096;
// Steps converted side by side by the workers before their bytes go to the writer: 1.5 MiB of
// 24-bit frames, enough to outweigh starting the threads.
constexpr std::size_t chunksPerPiece = 64;

// Converts frames [begin, begin + n) of x to interleaved little-endian integers at `out`.
void convertChunk(const stereo& x, std::size_t begin, std::size_t n, int bits, std::uint8_t* out) {
  std::array<std::int32_t, chunkFrames> left;
  std::array<std::int32_t, chunkFrames> right;
  quantize(std::span(x.ch[0]).subspan(begin, n), bits, left);
  quantize(std::span(x.ch[1]).subspan(begin, n), bits, right);
  interleaveBytes(std::span(left).first(n), right, bits / 8, out);
}

}  // namespace

status writeWAVTo(byteSink& sink, int rateHz, int bits, const stereo& x) {
  const std::size_t frames = x.frames();
  const auto header = wavHeader(rateHz, bits, frames);
  if (!header) return std::unexpected(header.error());

  auto* given = dynamic_cast<bufferedWriter*>(&sink);
  std::optional<bufferedWriter> own;
  if (given == nullptr || given->capacity() < bufferedWriter::defaultBytes)
    given = &own.emplace(sink);
  bufferedWriter& out = *given;

  (void)out.write(*header);  // a failure is kept by the writer and returned by flush
  const auto frameBytes = 2 * static_cast<std::size_t>(bits / 8);
  constexpr std::size_t pieceFrames = chunksPerPiece * chunkFrames;
  std::vector<std::uint8_t> bytes(std::min(frames, pieceFrames) * frameBytes);
  const unsigned workers = processorCount();
  for (std::size_t piece = 0; piece < frames && !out.failed(); piece += pieceFrames) {
    const std::size_t pieceEnd = std::min(frames, piece + pieceFrames);
    shareWork((pieceEnd - piece + chunkFrames - 1) / chunkFrames, workers,
              [&](std::size_t c, unsigned) {
                const std::size_t begin = piece + c * chunkFrames;
                convertChunk(x, begin, std::min(chunkFrames, pieceEnd - begin), bits,
                             bytes.data() + c * chunkFrames * frameBytes);
              });
    (void)out.write(std::span(bytes).first((pieceEnd - piece) * frameBytes));
  }
  return out.flush();
}

status writeWAVFile(const std::string& path, int rateHz, int bits, const stereo& x) {
  return writeNewFile(path, [&](fileSink& file) { return writeWAVTo(file, rateHz, bits, x); });
}

}  // namespace valix
