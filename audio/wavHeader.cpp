/*
 * Builds the 44-byte canonical header of a two-channel integer PCM WAV file, refusing sizes that
 * overflow its 32-bit fields.
 */
#include "audio/wavHeader.h"

namespace valix {

namespace {

// The RIFF size field holds the data size + 36 and must stay within 32 bits.
constexpr std::uint64_t maxDataBytes = 0xFFFFFFFFull - 36;

void put(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int b = 0; b < bytes; ++b) at[b] = static_cast<std::uint8_t>(value >> (8 * b));
}

// Copies a chunk id's four characters without the literal's terminating null.
void put(std::uint8_t* at, const char (&tag)[5]) {
  for (int b = 0; b < 4; ++b) at[b] = static_cast<std::uint8_t>(tag[b]);
}

}  // namespace

result<std::array<std::uint8_t, wavHeaderBytes>> wavHeader(int rateHz, int bits,
                                                           std::uint64_t frames,
                                                           std::uint64_t trailingBytes) {
  const std::uint32_t bytesPerSample = static_cast<std::uint32_t>(bits) / 8;
  const std::uint32_t bytesPerFrame = 2 * bytesPerSample;
  // trailingBytes is tested first so the subtraction cannot wrap, and dividing avoids overflowing
  // a product: at 24 bits (6 bytes per frame) and no trailing bytes, 715827876 frames are the
  // most.
  if (trailingBytes > maxDataBytes || frames > (maxDataBytes - trailingBytes) / bytesPerFrame) {
    return fail("résultat trop gros pour un WAV : choisissez 16 bits ou une fréquence plus basse");
  }
  const auto dataBytes = static_cast<std::uint32_t>(frames * bytesPerFrame);
  std::array<std::uint8_t, wavHeaderBytes> h{};
  put(&h[0], "RIFF");
  // The 36 counts "WAVE", the 24-byte fmt chunk and the data chunk's 8-byte header.
  put(&h[4], dataBytes + 36 + static_cast<std::uint32_t>(trailingBytes), 4);
  put(&h[8], "WAVE");
  put(&h[12], "fmt ");
  put(&h[16], 16, 4);
  put(&h[20], 1, 2);  // integer PCM
  put(&h[22], 2, 2);  // channels
  put(&h[24], static_cast<std::uint32_t>(rateHz), 4);
  put(&h[28], static_cast<std::uint32_t>(rateHz) * bytesPerFrame, 4);
  put(&h[32], bytesPerFrame, 2);
  put(&h[34], static_cast<std::uint32_t>(bits), 2);
  put(&h[36], "data");
  put(&h[40], dataBytes, 4);
  return h;
}

}  // namespace valix
