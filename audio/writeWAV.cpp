#include "audio/writeWAV.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "audio/bufferedWriter.h"
#include "audio/fileSink.h"
#include "audio/pcm.h"
#include "audio/wavHeader.h"

namespace valix {

namespace {

// Frames converted per step: large enough to amortise the loop, small enough for the stack.
constexpr std::size_t chunkFrames = 4096;

}  // namespace

status writeWAVTo(byteSink& sink, int rateHz, int bits, const stereo& x) {
  const std::size_t frames = x.frames();
  const auto header = wavHeader(rateHz, bits, frames);
  if (!header) return std::unexpected(header.error());

  auto* given = dynamic_cast<bufferedWriter*>(&sink);
  std::optional<bufferedWriter> own;
  if (given == nullptr || given->capacity() < bufferedWriter::defaultBytes) given = &own.emplace(sink);
  bufferedWriter& out = *given;

  (void)out.write(*header);  // a failure is kept by the writer and returned by flush
  const int bytesPerSample = bits / 8;
  std::array<std::int32_t, chunkFrames> left;
  std::array<std::int32_t, chunkFrames> right;
  std::array<std::uint8_t, chunkFrames * 2 * 4> bytes;
  for (std::size_t begin = 0; begin < frames && !out.failed(); begin += chunkFrames) {
    const std::size_t n = std::min(chunkFrames, frames - begin);
    quantize(std::span(x.ch[0]).subspan(begin, n), bits, left);
    quantize(std::span(x.ch[1]).subspan(begin, n), bits, right);
    interleaveBytes(std::span(left).first(n), right, bytesPerSample, bytes.data());
    (void)out.write(std::span(bytes).first(n * 2 * static_cast<std::size_t>(bytesPerSample)));
  }
  return out.flush();
}

status writeWAVFile(const std::string& path, int rateHz, int bits, const stereo& x) {
  return writeNewFile(path, [&](fileSink& file) { return writeWAVTo(file, rateHz, bits, x); });
}

}  // namespace valix
