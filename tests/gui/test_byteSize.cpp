/*
 * Checks byteSize: below 1024 bytes as octets, otherwise in the largest of Ko, Mo and Go, cut down
 * to one decimal shown with a comma, and also the two limits as the messages show them.
 */
#include <gtest/gtest.h>

#include "gui/body.h"
#include "gui/byteSize.h"
#include "gui/requestHead.h"

namespace valix {

TEST(byteSize, largestUnitRoundedDownToATenth) {
  struct row {
    std::uint64_t bytes;
    const char* text;
  } rows[] = {
      {0, "0 octets"},
      {1023, "1023 octets"},
      {1024, "1 Ko"},
      {1535, "1,4 Ko"},  // 1.499…: down, not to 1,5
      {1536, "1,5 Ko"},
      {65536, "64 Ko"},
      {1048575, "1023,9 Ko"},
      {1048576, "1 Mo"},
      {2500ull * 1048576, "2,4 Go"},  // 2.44 GiB
      {std::uint64_t{5} << 40, "5120 Go"},
  };
  for (const row& r : rows) EXPECT_EQ(byteSize(r.bytes), r.text) << r.bytes;
  // The limits the messages name.
  EXPECT_EQ(byteSize(maxHeadBytes), "64 Ko");
  EXPECT_EQ(byteSize(maxBodyBytes), "2,4 Go");
}

}  // namespace valix
