#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace valix {

// A growable byte buffer written bit by bit, most significant bit first, through a 64-bit
// accumulator whose `pending` low bits (0 to 7 between operations) await a full byte.
// Clearing keeps the allocation, so one writer serves every frame of a stream.
struct bitWriter {
  // Forgets all bytes and pending bits, keeping the allocated buffer.
  void clear() {
    used = 0;
    acc = 0;
    pending = 0;
  }

  // Appends the w low bits of v (w ≤ 32; v holds nothing above them), most significant first.
  void writeBits(std::uint32_t v, int w);

  // Appends zero bits up to the next byte boundary.
  void padToByte() {
    if (pending > 0) writeBits(0, 8 - pending);
  }

  // Appends one channel's FLAC subframe for a block s (1 to 4096 samples of `bits` bits): the
  // cheapest FIXED predictor of order 0 to 4 with one Rice partition, or VERBATIM when the
  // residual would take at least `bits` bits per sample. scratch holds at least s.size() values.
  void subframe(std::span<const std::int32_t> s, int bits, std::span<std::int32_t> scratch);

  // The complete bytes written so far (pending bits excluded).
  std::span<const std::uint8_t> bytes() const { return {buffer.data(), used}; }

  std::vector<std::uint8_t> buffer;  // bytes [0, used) are written; the rest is room
  std::size_t used = 0;
  std::uint64_t acc = 0;  // its `pending` low bits are the next bits of the stream
  int pending = 0;

 private:
  // Makes room for `bits` more bits plus the 8 bytes that a full-word store may touch.
  void reserveBits(std::uint64_t bits);
};

}  // namespace valix
