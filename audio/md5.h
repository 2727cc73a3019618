#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace valix {

// An MD5 digest (RFC 1321) fed incrementally, in pieces of any size. Only the FLAC signature
// uses it: a checksum of the samples, not a protection against anyone.
class md5 {
 public:
  // Adds bytes to the digested message.
  void update(std::span<const std::uint8_t> bytes);

  // The digest of everything added; call once.
  std::array<std::uint8_t, 16> finish();

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 4> state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::array<std::uint8_t, 64> pending_{};  // the start of an incomplete block
  std::size_t pendingBytes_ = 0;
  std::uint64_t totalBytes_ = 0;
};

}  // namespace valix
