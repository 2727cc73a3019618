#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audio/bitWriter.h"
#include "audio/crc.h"
#include "audio/flacFrame.h"
#include "audio/flacHeader.h"

namespace valix {

namespace {

using bytes = std::vector<std::uint8_t>;

// Reference bit string: one bool per bit, most significant first.
struct bitString {
  std::vector<bool> bits;
  void add(std::uint64_t v, int w) {
    for (int i = w - 1; i >= 0; --i) bits.push_back((v >> i) & 1);
  }
  bytes whole() const {
    bytes out(bits.size() / 8);
    for (std::size_t i = 0; i < out.size() * 8; ++i)
      out[i / 8] |= static_cast<std::uint8_t>(bits[i] << (7 - i % 8));
    return out;
  }
};

bytes written(const bitWriter& w) { return {w.bytes().begin(), w.bytes().end()}; }

TEST(bitWriter, writeBitsMatchesABitByBitReference) {
  std::mt19937_64 rng(3);
  bitWriter w;
  bitString ref;
  for (int i = 0; i < 5000; ++i) {
    const int width = static_cast<int>(rng() % 32) + 1;
    const std::uint32_t v = static_cast<std::uint32_t>(rng()) &
                            static_cast<std::uint32_t>((std::uint64_t{1} << width) - 1);
    w.writeBits(v, width);
    ref.add(v, width);
    ASSERT_EQ(w.pending, static_cast<int>(ref.bits.size() % 8));
  }
  EXPECT_EQ(written(w), ref.whole());
  w.clear();
  EXPECT_TRUE(w.bytes().empty());
  w.writeBits(0b101, 3);
  w.writeBits(0b11111, 5);
  w.writeBits(1, 1);
  w.padToByte();
  EXPECT_EQ(written(w), (bytes{0xBF, 0x80}));
  EXPECT_EQ(w.pending, 0);
}

// Bitwise CRC, most significant bit first, initial value 0: the definition itself.
std::uint32_t slowCRC(const bytes& data, int width, std::uint32_t polynomial) {
  std::uint32_t c = 0;
  const std::uint32_t top = 1u << (width - 1), mask = (width == 32) ? ~0u : (1u << width) - 1;
  for (const std::uint8_t b : data) {
    c ^= std::uint32_t{b} << (width - 8);
    for (int i = 0; i < 8; ++i) c = ((c & top) ? (c << 1) ^ polynomial : c << 1) & mask;
  }
  return c;
}

TEST(crc, checkValuesAndEveryLength) {
  const std::string check = "123456789";
  const bytes nine(check.begin(), check.end());
  EXPECT_EQ(crc8(nine), 0xF4);     // CRC-8 (SMBus), catalogued check value
  EXPECT_EQ(crc16(nine), 0xFEE8);  // CRC-16/UMTS (BUYPASS), catalogued check value
  // Lengths around the 8-byte slices, against the bitwise definition.
  std::mt19937_64 rng(5);
  for (std::size_t n = 0; n < 40; ++n) {
    bytes data(n);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    EXPECT_EQ(crc8(data), slowCRC(data, 8, 0x07)) << n;
    EXPECT_EQ(crc16(data), slowCRC(data, 16, 0x8005)) << n;
  }
}

TEST(flacHeader, streamInfoFields) {
  std::array<std::uint8_t, 16> digest{};
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(0xA0 + i);
  const auto h16 = flacHeader(44100, 16, 10000, 0x123456, 0xABCDEF, digest);
  const bytes start{'f',  'L',  'a',  'C',  0x80, 0x00, 0x00, 0x22, 0x10,
                    0x00, 0x10, 0x00, 0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(bytes(h16.begin(), h16.begin() + 18), start);
  // 20-bit rate 0x0AC44, channels − 1 = 001, bits − 1 = 01111, 36-bit total 0x000002710.
  EXPECT_EQ(bytes(h16.begin() + 18, h16.begin() + 26),
            (bytes{0x0A, 0xC4, 0x42, 0xF0, 0x00, 0x00, 0x27, 0x10}));
  EXPECT_EQ(bytes(h16.begin() + 26, h16.end()), bytes(digest.begin(), digest.end()));
  // 96 kHz, 24 bits (bits − 1 = 10111), more than 2^32 samples.
  const auto h24 = flacHeader(96000, 24, 0x923456789ull, 0, 0, {});
  EXPECT_EQ(bytes(h24.begin() + 18, h24.begin() + 26),
            (bytes{0x17, 0x70, 0x03, 0x79, 0x23, 0x45, 0x67, 0x89}));
}

struct numberCase {
  std::uint64_t index;
  bytes coded;
};

TEST(flacFrame, headerBytesAndCodedFrameNumbers) {
  const numberCase cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0xC2, 0x80}},
      {2047, {0xDF, 0xBF}},
      {2048, {0xE0, 0xA0, 0x80}},
      {65535, {0xEF, 0xBF, 0xBF}},
      {65536, {0xF0, 0x90, 0x80, 0x80}},
      {(1u << 21) - 1, {0xF7, 0xBF, 0xBF, 0xBF}},
      {1u << 21, {0xF8, 0x88, 0x80, 0x80, 0x80}},
  };
  for (const int bits : {16, 24}) {
    for (const auto& c : cases) {
      bitWriter w;
      frameHeader(w, c.index, 1808, bits);
      bytes expected{0xFF, 0xF8, 0x70, static_cast<std::uint8_t>(bits == 16 ? 0x18 : 0x1C)};
      expected.insert(expected.end(), c.coded.begin(), c.coded.end());
      expected.insert(expected.end(), {0x07, 0x0F});  // 1808 − 1
      expected.push_back(static_cast<std::uint8_t>(slowCRC(expected, 8, 0x07)));
      EXPECT_EQ(written(w), expected) << "index " << c.index << ", " << bits << " bits";
      EXPECT_EQ(w.pending, 0);
    }
  }
}

// Reads the subframe's bits back: header byte, then fields by width.
struct bitReader {
  const bytes& b;
  std::size_t at = 0;
  std::uint32_t take(int w) {
    std::uint32_t v = 0;
    for (int i = 0; i < w; ++i, ++at) v = (v << 1) | ((b[at / 8] >> (7 - at % 8)) & 1);
    return v;
  }
};

bytes subframeOf(const std::vector<std::int32_t>& s, int bits, int* pending = nullptr) {
  bitWriter w;
  std::vector<std::int32_t> scratch(s.size());
  w.subframe(s, bits, scratch);
  if (pending) *pending = w.pending;
  w.padToByte();
  return written(w);
}

TEST(subframe, silenceIsOrderZeroWithParameterZero) {
  int pending = 0;
  const bytes b = subframeOf(std::vector<std::int32_t>(4096, 0), 16, &pending);
  // 0x10, then 01 0000 00000, then 4096 one-bits: 8 + 11 + 4096 bits.
  ASSERT_EQ(b.size(), (8 + 11 + 4096 + 7) / 8u);
  EXPECT_EQ(pending, (8 + 11 + 4096) % 8);
  bitReader r{b};
  EXPECT_EQ(r.take(8), 0x10u);
  EXPECT_EQ(r.take(11), 0b01'0000'00000u);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(r.take(1), 1u) << i;
}

// Exact integer polynomial of `degree` around the block's middle: its fixed residuals of order
// degree + 1 and above are all 0, a degree-4 one leaves the constant 24 at order 4.
std::vector<std::int32_t> polynomial(std::size_t n, int degree) {
  std::vector<std::int32_t> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t v = 3;
    for (int d = 0; d < degree; ++d)
      v *= static_cast<std::int64_t>(i) - static_cast<std::int64_t>(n / 2);
    s[i] = static_cast<std::int32_t>(v);
  }
  return s;
}

// The predictor order chosen by the rule, by brute force: residuals as binomial sums in 64 bits,
// costs over indices 4 … c − 1, the lowest order among the cheapest.
std::uint32_t expectedOrder(const std::vector<std::int32_t>& s) {
  if (s.size() <= 4) return 0;
  const std::int64_t binomial[5][5] = {{1}, {1, -1}, {1, -2, 1}, {1, -3, 3, -1}, {1, -4, 6, -4, 1}};
  std::uint32_t best = 0;
  std::int64_t bestCost = -1;
  for (std::uint32_t p = 0; p <= 4; ++p) {
    std::int64_t cost = 0;
    for (std::size_t j = 4; j < s.size(); ++j) {
      std::int64_t r = 0;
      for (std::size_t t = 0; t <= p; ++t) r += binomial[p][t] * s[j - t];
      cost += r < 0 ? -r : r;
    }
    if (bestCost < 0 || cost < bestCost) best = p, bestCost = cost;
  }
  return best;
}

struct orderCase {
  std::string name;
  std::vector<std::int32_t> s;
  std::uint32_t order;
};

TEST(subframe, predictorOrderFollowsTheCheapestResidual) {
  std::mt19937_64 rng(11);
  std::vector<std::int32_t> white(300);
  for (auto& v : white) v = static_cast<std::int32_t>(rng() % 2001) - 1000;
  std::vector<std::int32_t> ramp(300);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int32_t>(i);
  std::vector<std::int32_t> walk(4096);  // a random walk with drift: orders compete closely
  for (std::size_t i = 1; i < walk.size(); ++i)
    walk[i] = walk[i - 1] + static_cast<std::int32_t>(rng() % 201) - 97;
  const orderCase cases[] = {
      {"white noise", white, 0},
      {"constant", polynomial(300, 0), 1},
      {"ramp 0, 1, 2, … (orders 2 to 4 tie at 0)", ramp, 2},
      {"quadratic", polynomial(300, 2), 3},
      {"cubic", polynomial(300, 3), 4},
      {"quartic", polynomial(60, 4), 4},
      {"random walk", walk, expectedOrder(walk)},
      {"four samples", {100, -100, 100, -100}, 0},
      {"five samples, orders 1 to 4 tie at index 4", {5, 5, 5, 5, 9}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.order, expectedOrder(c.s)) << c.name;
    const bytes b = subframeOf(c.s, 24);
    EXPECT_EQ(b[0], 0x10 + 2 * c.order) << c.name;
  }
}

TEST(subframe, riceParameterIsTheSmallestCoveringTheMean) {
  // Alternating ±5: order 0 is cheapest (|r| = 5 against 10 for order 1); folded values 10 and
  // 9 have a mean of 9.5, so k = 3 (16 ≥ 9.5 > 8).
  std::vector<std::int32_t> s(64);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = i % 2 ? -5 : 5;
  const bytes b = subframeOf(s, 16);
  bitReader r{b};
  EXPECT_EQ(r.take(8), 0x10u);
  EXPECT_EQ(r.take(6), 0b01'0000u);
  EXPECT_EQ(r.take(5), 3u);
  // First code: u = 10 → quotient 1 ("01"), low bits 010.
  EXPECT_EQ(r.take(5), 0b01'010u);
  // Second: u = 9 → quotient 1, low bits 001.
  EXPECT_EQ(r.take(5), 0b01'001u);
}

TEST(subframe, fullScaleNoiseIsVerbatim) {
  std::mt19937_64 rng(13);
  for (const int bits : {16, 24}) {
    const std::int32_t scale = (1 << (bits - 1)) - 1;
    std::vector<std::int32_t> s(4096);
    for (auto& v : s) v = static_cast<std::int32_t>(rng() % (2 * scale + 1)) - scale;
    const bytes b = subframeOf(s, bits);
    ASSERT_EQ(b.size(), 1 + s.size() * bits / 8);
    EXPECT_EQ(b[0], 0x02);
    bitReader r{b};
    r.take(8);
    for (const std::int32_t v : s) {
      const std::uint32_t raw = r.take(bits);
      ASSERT_EQ(static_cast<std::int32_t>(raw << (32 - bits)) >> (32 - bits), v);
    }
  }
}

TEST(subframe, longQuotientsAreWrittenInFull) {
  // One spike in silence: k = 0 and the spike's folded value 2000 becomes 2000 zero bits and a
  // one; the total stays far below 16 bits per sample, so the subframe is FIXED.
  std::vector<std::int32_t> s(4096, 0);
  s[100] = 1000;
  const bytes b = subframeOf(s, 16);
  bitReader r{b};
  EXPECT_EQ(r.take(8), 0x10u);
  EXPECT_EQ(r.take(11), 0b01'0000'00000u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(r.take(1), 1u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(r.take(1), 0u) << i;
  EXPECT_EQ(r.take(1), 1u);
  for (int i = 101; i < 4096; ++i) ASSERT_EQ(r.take(1), 1u);
}

}  // namespace

}  // namespace valix
