#include "audio/md5.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace valix {

namespace {

constexpr std::size_t blockBytes = 64;

// The additive constants: the integer part of 2^32·|sin(i + 1)|, as RFC 1321 defines them.
constexpr std::array<std::uint32_t, 64> sines = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left rotations of each round's four steps.
constexpr std::array<std::array<int, 4>, 4> shifts = {
    {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}}};

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Step i of the 64 on the state words (a, b, c, d), which rotate by one place from a step to the
// next; written with every index a constant, so that the whole block compiles to straight code.
template <std::size_t i>
void step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
          const std::array<std::uint32_t, 16>& m) {
  constexpr std::size_t round = i / 16;
  std::uint32_t f = 0;
  std::size_t word = 0;
  if constexpr (round == 0) {
    f = d ^ (b & (c ^ d));  // (b ∧ c) ∨ (¬b ∧ d)
    word = i;
  } else if constexpr (round == 1) {
    f = c ^ (d & (b ^ c));  // (b ∧ d) ∨ (c ∧ ¬d)
    word = (5 * i + 1) % 16;
  } else if constexpr (round == 2) {
    f = b ^ c ^ d;
    word = (3 * i + 5) % 16;
  } else {
    f = c ^ (b | ~d);
    word = (7 * i) % 16;
  }
  a = b + std::rotl(a + f + sines[i] + m[word], shifts[round][i % 4]);
}

template <std::size_t... i>
void allSteps(std::array<std::uint32_t, 4>& v, const std::array<std::uint32_t, 16>& m,
              std::index_sequence<i...>) {
  (step<i>(v[(64 - i) % 4], v[(65 - i) % 4], v[(66 - i) % 4], v[(67 - i) % 4], m), ...);
}

}  // namespace

void md5::compress(const std::uint8_t* block) {
  std::array<std::uint32_t, 16> m;
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = le32(block + 4 * i);
  std::array<std::uint32_t, 4> v = state_;
  allSteps(v, m, std::make_index_sequence<64>());
  for (std::size_t i = 0; i < v.size(); ++i) state_[i] += v[i];
}

void md5::update(std::span<const std::uint8_t> bytes) {
  totalBytes_ += bytes.size();
  if (pendingBytes_ > 0) {
    const std::size_t taken = std::min(bytes.size(), blockBytes - pendingBytes_);
    std::copy_n(bytes.begin(), taken,
                pending_.begin() + static_cast<std::ptrdiff_t>(pendingBytes_));
    pendingBytes_ += taken;
    bytes = bytes.subspan(taken);
    if (pendingBytes_ < blockBytes) return;
    compress(pending_.data());
    pendingBytes_ = 0;
  }
  for (; bytes.size() >= blockBytes; bytes = bytes.subspan(blockBytes)) compress(bytes.data());
  std::copy(bytes.begin(), bytes.end(), pending_.begin());
  pendingBytes_ = bytes.size();
}

std::array<std::uint8_t, 16> md5::finish() {
  // Padding: one 1 bit, zeros up to 56 bytes into a block, then the length in bits.
  const std::uint64_t lengthBits = totalBytes_ * 8;
  std::array<std::uint8_t, blockBytes + 8> padding{0x80};
  const std::size_t zeros = (pendingBytes_ < 56 ? 56 : 120) - pendingBytes_;
  for (int i = 0; i < 8; ++i)
    padding[zeros + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(lengthBits >> (8 * i));
  update(std::span(padding).first(zeros + 8));
  std::array<std::uint8_t, 16> digest{};
  for (std::size_t i = 0; i < digest.size(); ++i)
    digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
  return digest;
}

}  // namespace valix
