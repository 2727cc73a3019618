#include "audio/flacHeader.h"

#include <algorithm>

namespace valix {

namespace {

// Writes value into width bits of h starting at bit offset (most significant bit first).
void putBits(std::array<std::uint8_t, flacHeaderBytes>& h, int offset, int width,
             std::uint64_t value) {
  for (int i = 0; i < width; ++i) {
    const int bit = offset + i;
    if ((value >> (width - 1 - i)) & 1) h[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
  }
}

}  // namespace

std::array<std::uint8_t, flacHeaderBytes> flacHeader(
    int rateHz, int bits, std::uint64_t totalSamples, std::uint32_t minFrameBytes,
    std::uint32_t maxFrameBytes, const std::array<std::uint8_t, 16>& digest, bool blocksFollow) {
  std::array<std::uint8_t, flacHeaderBytes> h{'f', 'L', 'a', 'C'};
  putBits(h, 32, 1, blocksFollow ? 0 : 1);  // last metadata block
  putBits(h, 33, 7, 0);   // STREAMINFO
  putBits(h, 40, 24, 34); // block length
  putBits(h, 64, 16, flacBlockSamples);
  putBits(h, 80, 16, flacBlockSamples);
  putBits(h, 96, 24, minFrameBytes);
  putBits(h, 120, 24, maxFrameBytes);
  putBits(h, 144, 20, static_cast<std::uint64_t>(rateHz));
  putBits(h, 164, 3, 1);  // channels − 1
  putBits(h, 167, 5, static_cast<std::uint64_t>(bits - 1));
  putBits(h, 172, 36, totalSamples);
  std::copy(digest.begin(), digest.end(), h.begin() + 26);
  return h;
}

}  // namespace valix
