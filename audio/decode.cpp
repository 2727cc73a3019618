#include "audio/decode.h"

#include <string>

#include "audio/mp3.h"
#include "audio/readFLAC.h"
#include "audio/readWAV.h"

namespace valix {

namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

result<decoded> decodeByExtension(std::span<const std::uint8_t> bytes,
                                  const std::string& extension) {
  if (extension == ".flac") return readFLAC(bytes);
  if (extension == ".mp3") return decodeMP3(bytes);
  if (extension == ".wav") return readWAV(bytes);
  return fail("seuls les fichiers .wav, .mp3 et .flac sont acceptés");
}

}  // namespace

result<decoded> decode(std::span<const std::uint8_t> bytes, std::string_view extension) {
  auto track = decodeByExtension(bytes, lowerCase(extension));
  if (track && track->x.ch[0].empty()) return fail("fichier audio vide");
  return track;
}

}  // namespace valix
