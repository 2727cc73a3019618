#include "audio/flacFrame.h"

#include "audio/crc.h"

namespace valix {

namespace {

constexpr std::uint32_t syncCode = 0x3FFE;      // 14 bits
constexpr std::uint32_t blockSizeFollows =
    0b0111;  // block size − 1 as a 16-bit number after the index
constexpr std::uint32_t rateFromStreamInfo = 0b0000;
constexpr std::uint32_t independentStereo = 0b0001;
constexpr std::uint32_t sampleSize16 = 0b100;
constexpr std::uint32_t sampleSize24 = 0b110;

// FLAC's extended UTF-8 coding of a frame index: one byte below 128, else a lead byte of F + 1
// one-bits, a zero and the top bits, followed by F bytes 10xxxxxx.
void codedNumber(bitWriter& out, std::uint64_t index) {
  if (index < 128) {
    out.writeBits(static_cast<std::uint32_t>(index), 8);
    return;
  }
  int follow = 1;
  while (index >> (5 * follow + 6) != 0) ++follow;
  const std::uint32_t lead = (0xFF00u >> (follow + 1)) & 0xFF;
  out.writeBits(lead | static_cast<std::uint32_t>(index >> (6 * follow)), 8);
  for (int i = follow - 1; i >= 0; --i)
    out.writeBits(0x80 | static_cast<std::uint32_t>((index >> (6 * i)) & 0x3F), 8);
}

}  // namespace

void frameHeader(bitWriter& out, std::uint64_t frameIndex, int blockSamples, int bits) {
  const std::size_t start = out.used;
  out.writeBits(syncCode << 2, 16);  // sync code, reserved 0, fixed blocking 0
  out.writeBits((blockSizeFollows << 4) | rateFromStreamInfo, 8);
  out.writeBits((independentStereo << 4) | ((bits == 16 ? sampleSize16 : sampleSize24) << 1), 8);
  codedNumber(out, frameIndex);
  out.writeBits(static_cast<std::uint32_t>(blockSamples - 1), 16);
  out.writeBits(crc8(out.bytes().subspan(start)), 8);
}

void frame(bitWriter& out, std::uint64_t frameIndex, std::span<const std::int32_t> left,
           std::span<const std::int32_t> right, int bits, std::span<std::int32_t> scratch) {
  const std::size_t start = out.used;
  frameHeader(out, frameIndex, static_cast<int>(left.size()), bits);
  out.subframe(left, bits, scratch);
  out.subframe(right, bits, scratch);
  out.padToByte();
  out.writeBits(crc16(out.bytes().subspan(start)), 16);
}

}  // namespace valix
