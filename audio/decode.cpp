#include "audio/decode.h"

#include <string>

#include "audio/mp3.h"
#include "audio/readFLAC.h"
#include "audio/readWAV.h"

namespace valix {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

namespace {

result<decoded> decodeByExtension(std::span<const std::uint8_t> bytes,
                                  const std::string& extension) {
  if (extension == ".flac") return readFLAC(bytes);
  if (extension == ".mp3") return decodeMP3(bytes);
  if (extension == ".wav") return readWAV(bytes);
  return fail("seuls les fichiers .wav, .mp3 et .flac sont acceptés");
}

// A WAV's data size field has 32 bits; a mebibyte more holds its header and other chunks.
constexpr std::uint64_t maxWAVBytes = (std::uint64_t{1} << 32) + (1 << 20);
// 2 h 10 of 32-bit stereo at 192 kHz is 12.07 GB even stored verbatim; FLAC's frame headers
// add less than the 6 % left up to 12 GiB.
constexpr std::uint64_t maxFLACBytes = std::uint64_t{12} << 30;
// 2 h 10 at 640 kbit/s, the highest free-format MP3 rate, is 629 MB.
constexpr std::uint64_t maxMP3Bytes = std::uint64_t{1} << 30;

}  // namespace

std::uint64_t maxFileBytes(std::string_view extension) {
  const std::string lower = lowerCase(extension);
  if (lower == ".flac") return maxFLACBytes;
  if (lower == ".mp3") return maxMP3Bytes;
  if (lower == ".wav") return maxWAVBytes;
  return 0;
}

result<decoded> decode(std::span<const std::uint8_t> bytes, std::string_view extension) {
  auto track = decodeByExtension(bytes, lowerCase(extension));
  if (track && track->x.ch[0].empty()) return fail("fichier audio vide");
  return track;
}

}  // namespace valix
