#include <gtest/gtest.h>

#include <set>

#include "gui/token.h"

namespace valix {

TEST(token, hexDigitsHighNibbleFirst) {
  std::array<std::uint8_t, 16> bytes{};
  std::string expected;
  for (int i = 0; i < 16; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 17);  // 0x00, 0x11, ..., 0xff
    expected += "0123456789abcdef"[i];
    expected += "0123456789abcdef"[i];
  }
  bytes[1] = 0x1f;  // distinguishes the nibble order
  expected[2] = '1';
  expected[3] = 'f';
  EXPECT_EQ(hexToken(bytes), expected);
}

TEST(token, drawsFreshLowerHexTokens) {
  std::set<std::string> drawn;
  for (int i = 0; i < 8; ++i) {
    auto t = drawToken();
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->size(), 32u);
    EXPECT_EQ(t->find_first_not_of("0123456789abcdef"), std::string::npos) << *t;
    drawn.insert(*t);
  }
  // 128 random bits: a repeat among eight draws means the source is not random.
  EXPECT_EQ(drawn.size(), 8u);
}

}  // namespace valix
