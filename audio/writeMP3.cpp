#include "audio/writeMP3.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "audio/fileSink.h"
#include "audio/id3Tag.h"
#include "audio/pcm.h"
#include "audio/pcm16File.h"

namespace valix {

namespace {

constexpr int mp3Bits = 16;
// Frames handed to LAME at a time: a few dozen MP3 frames of 1152, small enough to stay in cache.
constexpr std::size_t blockFrames = 1152 * 32;
// LAME's bound for its output buffer: 1.25 times the samples plus 7200 bytes.
constexpr std::size_t outputBytes = blockFrames * 5 / 4 + 7200;
// The largest information tag LAME writes: one frame at 320 kb/s and 32 kHz or more.
constexpr std::size_t infoTagBytes = 2880;

struct closeLame {
  void operator()(lame_global_flags* gf) const { lame_close(gf); }
};
using lameHandle = std::unique_ptr<lame_global_flags, closeLame>;

constexpr const char* refused = "encodage MP3 impossible";

lameHandle openEncoder(int rateHz, int kbps) {
  lameHandle gf(lame_init());
  if (!gf) return nullptr;
  lame_set_num_channels(gf.get(), 2);
  lame_set_in_samplerate(gf.get(), rateHz);
  lame_set_out_samplerate(gf.get(), rateHz);
  lame_set_mode(gf.get(), JOINT_STEREO);
  lame_set_VBR(gf.get(), vbr_off);
  lame_set_brate(gf.get(), kbps);
  lame_set_bWriteVbrTag(gf.get(), 1);
  if (lame_init_params(gf.get()) < 0 || lame_get_brate(gf.get()) != kbps ||
      lame_get_out_samplerate(gf.get()) != rateHz)
    return nullptr;
  return gf;
}

// Fills left and right with the next frames of 16-bit samples from their start; returns how
// many, 0 at the end.
using sampleSource = std::function<result<std::size_t>(std::span<short>, std::span<short>)>;

// The ID3v2 tag, the frames of every block the source gives, then LAME's information tag over
// the empty frame it put first, now that the length is known.
status encode(lame_global_flags* gf, fileSink& file, const sampleSource& next,
              std::uint64_t totalFrames, const tags& meta, progress* sink) {
  const std::vector<std::uint8_t> id3 = id3Tag(meta);
  if (auto s = file.write(id3); !s) return s;
  std::vector<short> left(blockFrames), right(blockFrames);
  std::vector<unsigned char> out(outputBytes);
  auto put = [&file, &out](int bytes) -> status {
    if (bytes < 0) return fail(refused);
    return file.write(std::span(out).first(static_cast<std::size_t>(bytes)));
  };
  progressCounter counter({sink, "encodage MP3"}, static_cast<std::size_t>(totalFrames));
  for (;;) {
    const result<std::size_t> n = next(left, right);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    const int made = lame_encode_buffer(gf, left.data(), right.data(), static_cast<int>(*n),
                                        out.data(), static_cast<int>(out.size()));
    if (auto s = put(made); !s) return s;
    counter.advance(*n);
  }
  if (auto s = put(lame_encode_flush(gf, out.data(), static_cast<int>(out.size()))); !s) return s;
  counter.finish();
  std::vector<unsigned char> info(infoTagBytes);
  const std::size_t infoBytes = lame_get_lametag_frame(gf, info.data(), info.size());
  if (infoBytes == 0 || infoBytes > info.size()) return {};
  return file.writeAt(id3.size(), std::span(info).first(infoBytes));
}

// The 16-bit samples of one channel's stretch, as a WAV writer would round them.
void toShorts(std::span<const float> x, std::span<std::int32_t> wide, std::span<short> out) {
  quantize(x, mp3Bits, wide);
  std::ranges::transform(wide.first(x.size()), out.begin(),
                         [](std::int32_t v) { return static_cast<short>(v); });
}

}  // namespace

status writeMP3File(const std::string& path, int rateHz, int kbps, const stereo& x,
                    const tags& meta, progress* sink) {
  lameHandle gf = openEncoder(rateHz, kbps);
  if (!gf) return fail(refused);
  std::vector<std::int32_t> wide(blockFrames);
  std::size_t start = 0;
  const sampleSource next = [&](std::span<short> left,
                                std::span<short> right) -> result<std::size_t> {
    const std::size_t n = std::min(left.size(), x.frames() - start);
    toShorts(std::span(x.ch[0]).subspan(start, n), wide, left);
    toShorts(std::span(x.ch[1]).subspan(start, n), wide, right);
    start += n;
    return n;
  };
  return writeNewFile(
      path, [&](fileSink& file) { return encode(gf.get(), file, next, x.frames(), meta, sink); });
}

status writeMP3FromWAV(const std::string& path, const std::string& wavPath, int kbps,
                       const tags& meta, progress* sink) {
  result<pcm16File> wav = pcm16File::open(wavPath);
  if (!wav) return std::unexpected(wav.error());
  lameHandle gf = openEncoder(wav->rateHz(), kbps);
  if (!gf) return fail(refused);
  const sampleSource next = [&wav](std::span<short> left, std::span<short> right) {
    return wav->read(left, right);
  };
  return writeNewFile(path, [&](fileSink& file) {
    return encode(gf.get(), file, next, wav->frames(), meta, sink);
  });
}

}  // namespace valix
