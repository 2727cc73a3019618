#include "audio/wavLayout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace valix {

namespace {

constexpr std::uint16_t formatExtensible = 65534;

// Smallest "fmt " body we read (WAVEFORMAT + wBitsPerSample) and the size that reaches the
// first two bytes of an extensible file's sub-format identifier.
constexpr std::size_t fmtMinBytes = 16;
constexpr std::size_t fmtSubFormatEndBytes = 26;
constexpr std::size_t chunkHeaderBytes = 8;
constexpr std::size_t riffHeaderBytes = 12;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool isId(const std::uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

result<wavLayout> findWAVLayout(const byteReader& readAt, std::uint64_t fileBytes) {
  std::array<std::uint8_t, riffHeaderBytes> riff{};
  if (fileBytes < riffHeaderBytes || readAt(0, riffHeaderBytes, riff.data()) < riffHeaderBytes ||
      !isId(riff.data(), "RIFF") || !isId(riff.data() + 8, "WAVE")) {
    return fail("fichier WAV invalide");
  }

  wavLayout layout;
  bool haveFormat = false, haveData = false;
  // 64-bit positions: a 32-bit size added to a position may pass 4 GiB.
  std::uint64_t pos = riffHeaderBytes;
  while (pos + chunkHeaderBytes <= fileBytes) {
    std::array<std::uint8_t, chunkHeaderBytes> header{};
    if (readAt(pos, chunkHeaderBytes, header.data()) < chunkHeaderBytes) break;
    const std::uint64_t declaredBytes = le32(header.data() + 4);
    const std::uint64_t bodyStart = pos + chunkHeaderBytes;
    const std::uint64_t bodyBytes = std::min(declaredBytes, fileBytes - bodyStart);
    if (isId(header.data(), "fmt ") && bodyBytes >= fmtMinBytes) {
      std::array<std::uint8_t, fmtSubFormatEndBytes> body{};
      const std::size_t got = readAt(
          bodyStart, static_cast<std::size_t>(std::min<std::uint64_t>(bodyBytes, body.size())),
          body.data());
      if (got >= fmtMinBytes) {
        wavFormat& format = layout.format;
        format.tag = le16(body.data());
        format.channels = le16(body.data() + 2);
        format.rateHz = le32(body.data() + 4);
        format.bitsPerSample = le16(body.data() + 14);
        if (format.tag == formatExtensible && got >= fmtSubFormatEndBytes) {
          format.tag = le16(body.data() + 24);
        }
        haveFormat = true;
      }
    } else if (isId(header.data(), "data")) {
      layout.dataStart = bodyStart;
      layout.dataBytes = bodyBytes;
      layout.afterData = std::min(fileBytes, bodyStart + declaredBytes + (declaredBytes & 1));
      haveData = true;
    }
    // RIFF pads every odd-sized chunk to an even length.
    pos = bodyStart + declaredBytes + (declaredBytes & 1);
  }

  // A rate that does not fit the int of `decoded` cannot be a real audio rate either.
  const wavFormat& format = layout.format;
  if (!haveFormat || !haveData || format.channels == 0 || format.rateHz == 0 ||
      format.rateHz > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    return fail("format WAV non pris en charge");
  }
  return layout;
}

}  // namespace valix
