#include "dsp/largeBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "audio/stereo.h"

namespace valix {

namespace {

constexpr std::uintptr_t hugePageBytes = std::uintptr_t{2} << 20;

TEST(largeBlocks, areAlignedOnHugePagesAndWritableToTheirEnd) {
  for (std::size_t bytes : {largeBlockBytes, largeBlockBytes + 1, 3 * largeBlockBytes + 12345}) {
    auto* block = static_cast<unsigned char*>(allocateLargeBlock(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % hugePageBytes, 0u) << bytes;
    std::memset(block, 0xA5, bytes);
    EXPECT_EQ(block[bytes - 1], 0xA5);
    freeLargeBlock(block);
  }
  freeLargeBlock(nullptr);
}

// A channel crosses the size from which it lives in a large block, both ways, keeping its
// samples: each allocation is freed by the allocator that made it.
TEST(largeBlocks, holdAChannelGrownAndShrunkAcrossTheirSize) {
  const std::size_t large = largeBlockBytes / sizeof(float) + 3;
  channelData x(1000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
  x.resize(large);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(x.data()) % hugePageBytes, 0u);
  for (std::size_t i = 1000; i < large; ++i) x[i] = static_cast<float>(i);
  for (std::size_t i = 0; i < large; i += 4097) ASSERT_EQ(x[i], static_cast<float>(i));
  x.resize(500);
  x.shrink_to_fit();
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i], static_cast<float>(i));
}

}  // namespace

}  // namespace valix
