#include "audio/bitWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace valix {

namespace {

// Subframe header bytes: a zero bit, six bits of type, a zero wasted-bits flag.
constexpr std::uint32_t verbatimHeader = 0x02;
constexpr std::uint32_t fixedHeader = 0x10;  // + 2 × order
constexpr int maxOrder = 4;
// Residual coding method 01 (5-bit Rice parameters) and partition order 0000, before the
// 5-bit parameter: eleven bits in all.
constexpr std::uint32_t riceMethodAndOrder = 0b01'0000;
constexpr int residualHeaderBits = 11;
constexpr int maxRiceParameter = 30;  // 31 would be the escape code

// Stores the 8 bytes of v most significant first.
inline void storeBigEndian(std::uint8_t* at, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = std::byteswap(v);
  std::memcpy(at, &v, sizeof v);
}

// The writer's state held in registers while a subframe is written: each put stores the whole
// accumulator as one 8-byte word and advances by the bytes completed, so there is no per-byte
// loop and no branch on the byte count.
struct bitCursor {
  std::uint8_t* out;
  std::uint64_t acc;
  int pending;

  // Appends the w low bits of v, 1 ≤ w ≤ 56.
  void put(std::uint64_t v, int w) {
    acc = (acc << w) | v;
    pending += w;
    storeBigEndian(out, acc << (64 - pending));
    out += pending >> 3;
    pending &= 7;
  }
};

// Folds a signed residual into the unsigned value that Rice coding takes: 2r or −2r − 1.
inline std::uint32_t fold(std::int32_t r) {
  return (static_cast<std::uint32_t>(r) << 1) ^ static_cast<std::uint32_t>(r >> 31);
}

// Order of the fixed predictor with the smallest sum of absolute residuals over indices
// 4 … c − 1 (the same for every order); the lower order wins ties. Blocks of 4 samples or
// fewer take order 0.
int bestOrder(std::span<const std::int32_t> s) {
  const std::size_t c = s.size();
  if (c <= maxOrder) return 0;
  // Sums run in 32-bit lanes over runs of 16 samples (|residual| < 2^28 at 24 bits, so a run
  // stays below 2^32), which the compiler turns into vector code, then go into 64-bit totals.
  constexpr std::size_t run = 16;
  std::array<std::uint64_t, maxOrder + 1> cost{};
  const std::int32_t* p = s.data();
  std::size_t j = maxOrder;
  auto add = [p](std::size_t from, std::size_t to, std::array<std::uint32_t, maxOrder + 1>& sum) {
    for (std::size_t i = from; i < to; ++i) {
      const std::int32_t e0 = p[i], e1 = p[i - 1], e2 = p[i - 2], e3 = p[i - 3], e4 = p[i - 4];
      const std::int32_t r1 = e0 - e1;
      const std::int32_t r2 = e0 - 2 * e1 + e2;
      const std::int32_t r3 = e0 - 3 * e1 + 3 * e2 - e3;
      const std::int32_t r4 = e0 - 4 * e1 + 6 * e2 - 4 * e3 + e4;
      sum[0] += static_cast<std::uint32_t>(e0 < 0 ? -e0 : e0);
      sum[1] += static_cast<std::uint32_t>(r1 < 0 ? -r1 : r1);
      sum[2] += static_cast<std::uint32_t>(r2 < 0 ? -r2 : r2);
      sum[3] += static_cast<std::uint32_t>(r3 < 0 ? -r3 : r3);
      sum[4] += static_cast<std::uint32_t>(r4 < 0 ? -r4 : r4);
    }
  };
  for (; j < c; j += run) {
    std::array<std::uint32_t, maxOrder + 1> sum{};
    add(j, std::min(c, j + run), sum);
    for (int o = 0; o <= maxOrder; ++o) cost[o] += sum[o];
  }
  int best = 0;
  for (int o = 1; o <= maxOrder; ++o) {
    if (cost[o] < cost[best]) best = o;
  }
  return best;
}

// Writes the residuals of the fixed predictor of `order` for indices order … c − 1 into r and
// returns the sum of their folded values.
std::uint64_t residuals(std::span<const std::int32_t> s, int order, std::int32_t* r) {
  const std::int32_t* p = s.data();
  const std::size_t c = s.size();
  std::uint64_t sum = 0;
  switch (order) {
    case 0:
      for (std::size_t j = 0; j < c; ++j) r[j] = p[j];
      break;
    case 1:
      for (std::size_t j = 1; j < c; ++j) r[j - 1] = p[j] - p[j - 1];
      break;
    case 2:
      for (std::size_t j = 2; j < c; ++j) r[j - 2] = p[j] - 2 * p[j - 1] + p[j - 2];
      break;
    case 3:
      for (std::size_t j = 3; j < c; ++j) r[j - 3] = p[j] - 3 * p[j - 1] + 3 * p[j - 2] - p[j - 3];
      break;
    default:
      for (std::size_t j = 4; j < c; ++j)
        r[j - 4] = p[j] - 4 * p[j - 1] + 6 * p[j - 2] - 4 * p[j - 3] + p[j - 4];
      break;
  }
  for (std::size_t i = 0; i + order < c; ++i) sum += fold(r[i]);
  return sum;
}

// Smallest Rice parameter k ≤ 29 with foldedSum ≤ count · 2^(k+1); 30 when there is none.
int riceParameter(std::uint64_t foldedSum, std::uint64_t count) {
  for (int k = 0; k < maxRiceParameter; ++k) {
    if (foldedSum <= count << (k + 1)) return k;
  }
  return maxRiceParameter;
}

// Bits of the Rice codes of the residuals with parameter k: a quotient, a stop bit, k bits each.
std::uint64_t riceBits(const std::int32_t* r, std::size_t count, int k) {
  std::uint64_t quotients = 0;
  for (std::size_t i = 0; i < count; ++i) quotients += fold(r[i]) >> k;
  return quotients + count * static_cast<std::uint64_t>(k + 1);
}

void writeRice(bitCursor& out, const std::int32_t* r, std::size_t count, int k) {
  const std::uint32_t lowMask = (std::uint32_t{1} << k) - 1;
  const std::uint64_t stop = std::uint64_t{1} << k;
  // One code: q zero bits, the stop bit and the k low bits of u; a long run of zeros goes out
  // 32 bits at a time.
  auto one = [&](std::uint32_t u) {
    std::uint32_t q = u >> k;
    for (; q > 31; q -= 32) out.put(0, 32);
    if (q + 1 + k <= 56) {
      out.put(stop | (u & lowMask), static_cast<int>(q) + 1 + k);
      return;
    }
    out.put(1, static_cast<int>(q) + 1);
    out.put(u & lowMask, k);
  };
  // Two codes that fit together in 56 bits go out in one put, which halves the dependency
  // chain through the accumulator for typical music (codes of about 10 to 20 bits).
  std::size_t i = 0;
  for (; i + 1 < count; i += 2) {
    const std::uint32_t u0 = fold(r[i]), u1 = fold(r[i + 1]);
    const std::uint64_t w0 = (u0 >> k) + 1 + static_cast<std::uint64_t>(k);
    const std::uint64_t w1 = (u1 >> k) + 1 + static_cast<std::uint64_t>(k);
    if (w0 + w1 <= 56) {
      out.put(((stop | (u0 & lowMask)) << w1) | stop | (u1 & lowMask), static_cast<int>(w0 + w1));
    } else {
      one(u0);
      one(u1);
    }
  }
  if (i < count) one(fold(r[i]));
}

}  // namespace

void bitWriter::reserveBits(std::uint64_t bits) {
  const std::size_t needed = used + static_cast<std::size_t>(bits / 8) + 16;
  if (buffer.size() < needed) buffer.resize(std::max(needed, 2 * buffer.size()));
}

void bitWriter::writeBits(std::uint32_t v, int w) {
  if (w == 0) return;
  reserveBits(static_cast<std::uint64_t>(w));
  bitCursor out{buffer.data() + used, acc, pending};
  out.put(v, w);
  used = static_cast<std::size_t>(out.out - buffer.data());
  acc = out.acc;
  pending = out.pending;
}

void bitWriter::subframe(std::span<const std::int32_t> s, int bits,
                         std::span<std::int32_t> scratch) {
  const std::size_t c = s.size();
  const int order = bestOrder(s);
  const std::size_t count = c - static_cast<std::size_t>(order);
  std::int32_t* r = scratch.data();
  const int k = riceParameter(residuals(s, order, r), count);
  const std::uint64_t codeBits = riceBits(r, count, k);
  const bool verbatim = codeBits >= c * static_cast<std::uint64_t>(bits);
  const std::uint32_t sampleMask = static_cast<std::uint32_t>((std::uint64_t{1} << bits) - 1);

  reserveBits(8 + (verbatim ? c * bits : order * bits + residualHeaderBits + codeBits));
  bitCursor out{buffer.data() + used, acc, pending};
  if (verbatim) {
    out.put(verbatimHeader, 8);
    for (const std::int32_t v : s) out.put(static_cast<std::uint32_t>(v) & sampleMask, bits);
  } else {
    out.put(fixedHeader + 2 * static_cast<std::uint32_t>(order), 8);
    for (int i = 0; i < order; ++i) out.put(static_cast<std::uint32_t>(s[i]) & sampleMask, bits);
    out.put((riceMethodAndOrder << 5) | static_cast<std::uint32_t>(k), residualHeaderBits);
    writeRice(out, r, count, k);
  }
  used = static_cast<std::size_t>(out.out - buffer.data());
  acc = out.acc;
  pending = out.pending;
}

}  // namespace valix
