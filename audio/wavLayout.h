#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "audio/error.h"

namespace valix {

// Format tags of the "fmt " chunk (Microsoft's mmreg.h).
inline constexpr std::uint16_t wavFormatPCM = 1;
inline constexpr std::uint16_t wavFormatFloat = 3;

// What the "fmt " chunk says, an extensible file's sub-format already in `tag`.
struct wavFormat {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t rateHz = 0;
  std::uint16_t bitsPerSample = 0;
};

// Where a RIFF/WAVE file keeps its samples: the last "fmt " and "data" chunks.
struct wavLayout {
  wavFormat format;
  std::uint64_t dataStart = 0;  // offset of the data chunk's body
  std::uint64_t dataBytes = 0;  // its size, cut at the end of the file
  std::uint64_t afterData = 0;  // offset of the chunk after it (its pad byte skipped), at most
                                // the file's size
};

// Reads up to n bytes at offset `at` into `to`; returns how many arrived.
using byteReader = std::function<std::size_t(std::uint64_t at, std::size_t n, std::uint8_t* to)>;

// Walks the chunks of a file of fileBytes bytes read through `readAt`, reading only their
// headers and the "fmt " body. A chunk that claims more than the file holds is cut at its end
// (how a stream written without its final size is read). Fails with "fichier WAV invalide"
// without the RIFF/WAVE header, with "format WAV non pris en charge" without a "fmt " and a
// "data" chunk, or with a channel count or rate of zero or a rate beyond an int.
result<wavLayout> findWAVLayout(const byteReader& readAt, std::uint64_t fileBytes);

}  // namespace valix
