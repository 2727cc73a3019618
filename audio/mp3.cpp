#include "audio/mp3.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace valix {

namespace {

// The read position over the caller's bytes, seen by libmpg123 as a file.
struct memoryFile {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

mpg123_ssize_t readMemory(void* handle, void* buffer, std::size_t count) {
  auto* file = static_cast<memoryFile*>(handle);
  const std::size_t left = file->bytes.size() - file->pos;
  const std::size_t n = count < left ? count : left;
  if (n > 0) std::copy_n(file->bytes.data() + file->pos, n, static_cast<std::uint8_t*>(buffer));
  file->pos += n;
  return static_cast<mpg123_ssize_t>(n);
}

off_t seekMemory(void* handle, off_t offset, int whence) {
  auto* file = static_cast<memoryFile*>(handle);
  off_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<off_t>(file->pos); break;
    case SEEK_END: base = static_cast<off_t>(file->bytes.size()); break;
    default: return -1;
  }
  // Like lseek, a position before the start (or beyond what off_t holds) is refused; one past
  // the end reads nothing.
  if (offset < -base || offset > std::numeric_limits<off_t>::max() - base) return -1;
  const off_t target = base + offset;
  const auto size = static_cast<off_t>(file->bytes.size());
  file->pos = static_cast<std::size_t>(target < size ? target : size);
  return target;
}

// libmpg123 before API 46 needed one global initialisation; later versions keep it as a no-op.
// A function-local static runs it exactly once, whichever thread decodes first.
int initialiseLibrary() {
  static const int code = mpg123_init();
  return code;
}

struct handleCloser {
  void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
};
using handlePtr = std::unique_ptr<mpg123_handle, handleCloser>;

// Accepts every rate the library can produce, but only as signed 16-bit stereo, so that the
// decoder itself converts a mono stream to two equal channels.
int restrictOutput(mpg123_handle* handle) {
  int code = mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0.0);
  if (code != MPG123_OK) return code;
  code = mpg123_format_none(handle);
  if (code != MPG123_OK) return code;
  const long* rates = nullptr;
  std::size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (std::size_t i = 0; i < rateCount; ++i) {
    code = mpg123_format(handle, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (code != MPG123_OK) return code;
  }
  return MPG123_OK;
}

// Full scale of the decoder's signed 16-bit output.
constexpr double sampleScale = 1.0 / 32768.0;
constexpr std::size_t outputFrameBytes = 4;  // two channels of 16 bits

// Appends the whole frames of little-endian interleaved 16-bit stereo PCM to both channels.
void appendSamples(const std::uint8_t* pcm, std::size_t byteCount, stereo& out) {
  const std::size_t frames = byteCount / outputFrameBytes;
  const std::size_t start = out.frames();
  out.ch[0].resize(start + frames);
  out.ch[1].resize(start + frames);
  float* left = out.ch[0].data() + start;
  float* right = out.ch[1].data() + start;
  for (std::size_t j = 0; j < frames; ++j) {
    const std::uint8_t* frame = pcm + outputFrameBytes * j;
    left[j] =
        static_cast<float>(static_cast<std::int16_t>(frame[0] | (frame[1] << 8)) * sampleScale);
    right[j] =
        static_cast<float>(static_cast<std::int16_t>(frame[2] | (frame[3] << 8)) * sampleScale);
  }
}

}  // namespace

result<decoded> decodeMP3(std::span<const std::uint8_t> bytes) {
  int code = initialiseLibrary();
  if (code != MPG123_OK) return fail(mpg123_plain_strerror(code));
  handlePtr handle(mpg123_new(nullptr, &code));
  if (!handle) return fail(mpg123_plain_strerror(code));
  mpg123_handle* mh = handle.get();
  if (restrictOutput(mh) != MPG123_OK ||
      mpg123_replace_reader_handle(mh, readMemory, seekMemory, nullptr) != MPG123_OK) {
    return fail(mpg123_strerror(mh));
  }

  memoryFile file{bytes, 0};
  if (mpg123_open_handle(mh, &file) != MPG123_OK) return fail(mpg123_strerror(mh));
  long rateHz = 0;
  int channels = 0;
  int encoding = 0;
  code = mpg123_getformat(mh, &rateHz, &channels, &encoding);
  decoded track;
  if (code == MPG123_DONE) return track;  // no frame at all: an empty stream, not a failure
  if (code != MPG123_OK) return fail(mpg123_strerror(mh));
  track.rateHz = static_cast<int>(rateHz);

  // Room for several frames of 1152 stereo samples per call.
  std::vector<std::uint8_t> chunk(1152 * outputFrameBytes * 16);
  for (;;) {
    std::size_t done = 0;
    code = mpg123_read(mh, chunk.data(), chunk.size(), &done);
    appendSamples(chunk.data(), done, track.x);
    if (code == MPG123_DONE) break;
    // A change of rate or layout mid-stream keeps the forced 16-bit stereo; decoding goes on.
    if (code != MPG123_OK && code != MPG123_NEW_FORMAT) return fail(mpg123_strerror(mh));
  }
  return track;
}

}  // namespace valix
