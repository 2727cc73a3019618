/*
 * Reads a two-channel 16-bit PCM WAV file in stretches. open checks the RIFF/WAVE header and walks
 * the chunks, taking the rate from "fmt ", until "data", which leaves the stream on the first
 * sample byte. read then turns each stretch of little-endian frames into two short arrays, reusing
 * buffer_ and counting framesLeft_ down.
 */
#include "audio/pcm16File.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace valix {

namespace {

constexpr const char* notPcm16 = "encodage MP3 impossible : WAV 16 bits stéréo attendu";
constexpr std::size_t frameBytes = 4;  // two channels of two bytes, left first
constexpr int pcmFormat = 1;           // WAVE_FORMAT_PCM in the "fmt " chunk

// The top byte is shifted as a uint32_t, because p[3] promoted to int and shifted by 24 could
// exceed the int range.
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
         static_cast<std::uint32_t>(p[3]) << 24;
}
int le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }

}  // namespace

result<pcm16File> pcm16File::open(const std::string& path) {
  std::unique_ptr<std::FILE, closer> handle(std::fopen(path.c_str(), "rb"));
  if (!handle) return fail(path + ": " + std::strerror(errno));
  pcm16File f(path, std::move(handle));
  std::FILE* file = f.file_.get();
  // A short read means a malformed file, unless ferror shows that the stream itself failed; then
  // the system's text is given.
  auto readError = [&]() -> std::unexpected<error> {
    if (std::ferror(file)) return fail(path + ": " + std::strerror(errno));
    return fail(notPcm16);
  };

  std::array<std::uint8_t, 12> riff{};
  if (std::fread(riff.data(), 1, riff.size(), file) != riff.size()) return readError();
  if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
    return fail(notPcm16);
  bool formatSeen = false;
  for (;;) {
    std::array<std::uint8_t, 8> head{};
    if (std::fread(head.data(), 1, head.size(), file) != head.size()) return readError();
    const std::uint32_t size = le32(head.data() + 4);
    if (std::memcmp(head.data(), "fmt ", 4) == 0) {
      std::array<std::uint8_t, 16> format{};
      if (size < format.size() ||
          std::fread(format.data(), 1, format.size(), file) != format.size())
        return readError();
      // The 16-byte body holds the format tag at 0, the channel count at 2, the rate at 4 and the
      // bits per sample at 14.
      if (le16(format.data()) != pcmFormat || le16(format.data() + 2) != 2 ||
          le16(format.data() + 14) != 16)
        return fail(notPcm16);
      f.rateHz_ = static_cast<int>(le32(format.data() + 4));
      formatSeen = true;
      // The rest of the chunk, and its padding byte when its length is odd.
      if (std::fseek(file, static_cast<long>(size - format.size() + size % 2), SEEK_CUR) != 0)
        return readError();
    } else if (std::memcmp(head.data(), "data", 4) == 0) {
      if (!formatSeen) return fail(notPcm16);
      // A trailing partial frame is dropped: a size of 10 gives 2 frames.
      f.frames_ = size / frameBytes;
      f.framesLeft_ = f.frames_;
      return f;
    } else if (std::fseek(file, static_cast<long>(size) + size % 2, SEEK_CUR) != 0) {
      return readError();
    }
  }
}

result<std::size_t> pcm16File::read(std::span<short> left, std::span<short> right) {
  const std::size_t wanted = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::min(left.size(), right.size()), framesLeft_));
  buffer_.resize(wanted * frameBytes);
  const std::size_t got = std::fread(buffer_.data(), frameBytes, wanted, file_.get());
  if (got < wanted && std::ferror(file_.get())) return fail(path_ + ": " + std::strerror(errno));
  // A short read without an error means the file was cut short; zeroing framesLeft_ makes later
  // calls return 0.
  framesLeft_ = got < wanted ? 0 : framesLeft_ - got;
  for (std::size_t i = 0; i < got; ++i) {
    const std::uint8_t* frame = buffer_.data() + i * frameBytes;
    // Values above 32767 wrap to negatives: 0xFFFF becomes −1.
    left[i] = static_cast<short>(le16(frame));
    right[i] = static_cast<short>(le16(frame + 2));
  }
  return got;
}

}  // namespace valix
