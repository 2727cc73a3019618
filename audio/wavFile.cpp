/*
 * Turns a WAV file on disk, or a whole WAV file already in memory, into a frame source that
 * converts samples only when a stretch of them is asked for. streamWAV finds the format and data
 * chunk with findWAVLayout and picks a converter for that format. It then hands both to
 * wavFileSource, which reads with pread on a descriptor it then owns, or to wavBytesSource, which
 * owns the buffer. A layout without a converter, and 64-bit floats, go back to the whole-file
 * readers. Tags are read from the chunks around the samples.
 */
#include "audio/wavFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/decode.h"
#include "audio/read.h"
#include "audio/readTags.h"
#include "audio/wavLayout.h"
#include "audio/wavSamples.h"

namespace valix {

namespace {

// Frames read by one system call: a few hundred KiB of bytes at most, whatever the caller asks.
constexpr std::size_t framesPerRead = std::size_t{1} << 15;
constexpr std::size_t riffSizeOffset = 4;
// Chunk and RIFF size fields are 32-bit little-endian.
constexpr std::size_t chunkSizeBytes = 4;

// Reads up to n bytes at `at`, again after an interruption or a short read, until the end of
// the file; returns how many arrived, or -1 with errno set.
long long readFully(int fd, std::uint64_t at, std::size_t n, std::uint8_t* to) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd, to + got, n - got, static_cast<off_t>(at + got));
    // An interrupted call read nothing, so it is retried at the same offset.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // Zero bytes means end of file: a file shorter than asked gives a count below n rather than an
    // error.
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long long>(got);
}

// Reads frames from an open descriptor that it closes when destroyed; pread keeps no shared file
// position, so several threads may call read at once.
class wavFileSource final : public frameSource {
 public:
  wavFileSource(int fd, std::string path, const wavLayout& layout)
      : fd_(fd),
        path_(std::move(path)),
        layout_(layout),
        convert_(converterFor(layout.format)),
        frameBytes_(sampleBytes(layout.format) * layout.format.channels),
        frames_(static_cast<std::size_t>(layout.dataBytes / frameBytes_)) {}

  // A copy would close the same descriptor a second time.
  wavFileSource(const wavFileSource&) = delete;
  wavFileSource& operator=(const wavFileSource&) = delete;
  ~wavFileSource() override { close(fd_); }

  std::size_t frames() const override { return frames_; }

  void read(std::size_t begin, std::size_t count, float* left, float* right) const override {
    // Each reading thread keeps its own bytes, made once and reused by every call.
    thread_local std::vector<std::uint8_t> bytes;
    // Frames of the request that lie inside the data: with 100 frames, begin 90 and count 20 gives
    // clamp(100, 90, 110) − 90 = 10; begin 120 gives 0.
    const std::size_t inside = std::clamp(frames_, begin, begin + count) - begin;
    std::size_t done = 0;
    while (done < inside) {
      const std::size_t n = std::min(framesPerRead, inside - done);
      // The buffer only grows, so after the first full stretch a thread allocates no more.
      bytes.resize(std::max(bytes.size(), n * frameBytes_));
      const long long got = readFully(fd_, layout_.dataStart + (begin + done) * frameBytes_,
                                      n * frameBytes_, bytes.data());
      if (got < 0) {
        fail(path_ + ": " + std::strerror(errno));
        break;
      }
      // A partial frame at the end of what arrived is dropped.
      const std::size_t whole = static_cast<std::size_t>(got) / frameBytes_;
      convert_(bytes.data(), whole, layout_.format.channels, left + done, right + done);
      done += whole;
      // Fewer whole frames than asked means the file ended before its data chunk did, so it shrank
      // after its layout was read.
      if (whole < n) {
        fail(path_ + ": fichier modifié pendant la lecture");
        break;
      }
    }
    // Frames past the data, or left unread after a failure, become silence, so all count frames
    // are always written.
    std::fill(left + done, left + count, 0.0f);
    std::fill(right + done, right + count, 0.0f);
  }

  // Locked because a reading thread may be recording a failure at the same moment.
  std::string failure() const override {
    const std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  // Keeps the first failure: the later ones follow from it.
  void fail(std::string message) const {
    const std::lock_guard lock(mutex_);
    if (failure_.empty()) failure_ = std::move(message);
  }

  int fd_;
  std::string path_;
  wavLayout layout_;
  frameConverter convert_;
  std::size_t frameBytes_;
  std::size_t frames_;
  mutable std::mutex mutex_;
  mutable std::string failure_;
};

// Reads frames from a whole file kept in memory, converting them straight from the buffer without
// a copy.
class wavBytesSource final : public frameSource {
 public:
  wavBytesSource(byteBuffer bytes, const wavLayout& layout)
      : bytes_(std::move(bytes)),
        layout_(layout),
        convert_(converterFor(layout.format)),
        frameBytes_(sampleBytes(layout.format) * layout.format.channels),
        frames_(static_cast<std::size_t>(layout.dataBytes / frameBytes_)) {}

  std::size_t frames() const override { return frames_; }

  void read(std::size_t begin, std::size_t count, float* left, float* right) const override {
    const std::size_t inside = std::clamp(frames_, begin, begin + count) - begin;
    convert_(bytes_.data() + layout_.dataStart + begin * frameBytes_, inside,
             layout_.format.channels, left, right);
    std::fill(left + inside, left + count, 0.0f);
    std::fill(right + inside, right + count, 0.0f);
  }

 private:
  byteBuffer bytes_;
  wavLayout layout_;
  frameConverter convert_;
  std::size_t frameBytes_;
  std::size_t frames_;
};

// Whether the samples of a file so laid out are read where they lie: 64-bit floats are not, as
// accepting them takes a pass over all of them.
bool readWhereTheyLie(const result<wavLayout>& layout) {
  // The layout must be found and have a converter; 64-bit floats need a scan of every sample
  // before they are accepted, which the whole-file reader does.
  return layout && converterFor(layout->format) &&
         !(layout->format.tag == wavFormatFloat && layout->format.bitsPerSample == 64);
}

// The file without its samples, for the tags: every chunk but the data chunk's body, whose size
// field then says 0, and the RIFF size brought in line.
std::vector<std::uint8_t> withoutSamples(int fd, const wavLayout& layout, std::uint64_t fileBytes) {
  // Everything before the samples, the data chunk's own header included.
  const std::size_t head = static_cast<std::size_t>(layout.dataStart);
  const std::size_t tail = static_cast<std::size_t>(fileBytes - layout.afterData);
  std::vector<std::uint8_t> bytes(head + tail);
  const long long gotHead = readFully(fd, 0, head, bytes.data());
  const long long gotTail = readFully(fd, layout.afterData, tail, bytes.data() + head);
  // A short read gives an empty buffer, from which no tag is read.
  if (gotHead != static_cast<long long>(head) || gotTail != static_cast<long long>(tail)) return {};
  const auto putLE32 = [&](std::size_t at, std::uint32_t v) {
    for (std::size_t b = 0; b < chunkSizeBytes; ++b)
      bytes[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
  };
  // The data chunk's size field is the four bytes just before the samples; 0 sends TagLib straight
  // on to the chunks that now follow.
  putLE32(head - chunkSizeBytes, 0);
  // The RIFF size leaves out its own id and size field: a 44-byte head and a 100-byte tail give
  // 136.
  putLE32(riffSizeOffset, static_cast<std::uint32_t>(bytes.size() - 8));
  return bytes;
}

}  // namespace

result<decoded> streamWAV(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Any file that cannot be streamed goes to read, so the caller gets that function's messages for
  // the same path.
  if (fd < 0) return read(path);
  struct stat info {};
  // A file that is not regular, or one over the .wav limit, is left to read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > maxFileBytes(".wav")) {
    close(fd);
    return read(path);
  }
  const auto fileBytes = static_cast<std::uint64_t>(info.st_size);
  // A read error is passed on as zero bytes read.
  const auto readAt = [fd](std::uint64_t at, std::size_t n, std::uint8_t* to) {
    const long long got = readFully(fd, at, n, to);
    return got < 0 ? std::size_t{0} : static_cast<std::size_t>(got);
  };
  auto layout = findWAVLayout(readAt, fileBytes);
  if (!readWhereTheyLie(layout)) {
    close(fd);
    return read(path);
  }
  // From here the source owns the descriptor and closes it, on the empty-file return too.
  auto source = std::make_shared<wavFileSource>(fd, path, *layout);
  if (source->frames() == 0) return fail("fichier audio vide");
  decoded track;
  track.rateHz = static_cast<int>(layout->format.rateHz);
  // The descriptor is still open, held by the source; only the head and tail are read.
  track.meta = readTags(withoutSamples(fd, *layout, fileBytes), ".wav");
  track.stream = std::move(source);
  return track;
}

result<decoded> streamWAV(byteBuffer bytes) {
  // Offsets past the end are clamped, so a size that points beyond the buffer reads zero bytes.
  const auto readAt = [&bytes](std::uint64_t at, std::size_t n, std::uint8_t* to) {
    const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(at, bytes.size()));
    const std::size_t got = std::min(n, bytes.size() - from);
    std::copy_n(bytes.data() + from, got, to);
    return got;
  };
  auto layout = findWAVLayout(readAt, bytes.size());
  if (!readWhereTheyLie(layout)) {
    // The buffer is released when this call returns.
    result<decoded> track = decode(bytes, ".wav");
    if (track) track->meta = readTags(bytes, ".wav");
    return track;
  }
  decoded track;
  track.rateHz = static_cast<int>(layout->format.rateHz);
  // Tags are read before the bytes move into the source, after which this buffer no longer holds
  // them.
  track.meta = readTags(bytes, ".wav");
  auto source = std::make_shared<wavBytesSource>(std::move(bytes), *layout);
  if (source->frames() == 0) return fail("fichier audio vide");
  track.stream = std::move(source);
  return track;
}

}  // namespace valix
