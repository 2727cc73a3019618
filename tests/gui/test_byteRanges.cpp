/*
 * Table-driven check of planRanges, which turns a Range header and a file size into a verdict and
 * a list of (start, length) pairs. Satisfiable ranges are kept in header order and clipped to the
 * file. When none is satisfiable the verdict is unsatisfiable. An absent or empty list, or ranges
 * adding up to more than the file, gives the whole file, and bad syntax or numbers beyond 64 bits
 * are invalid.
 */
#include <gtest/gtest.h>

#include "gui/byteRanges.h"

namespace valix {

TEST(byteRanges, plans) {
  using v = rangeVerdict;
  struct row {
    std::string header;
    std::uint64_t size;
    rangeVerdict verdict;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // start, length
  } rows[] = {
      {"", 100, v::whole, {}},
      {"bytes=0-9", 100, v::partial, {{0, 10}}},
      {"bytes=90-", 100, v::partial, {{90, 10}}},
      {"bytes=-10", 100, v::partial, {{90, 10}}},
      {"bytes=-1000", 100, v::partial, {{0, 100}}},        // a suffix longer than the file
      {"bytes=95-200", 100, v::partial, {{95, 5}}},        // end clipped to the file
      {"bytes=99-99", 100, v::partial, {{99, 1}}},
      {"bytes=0-0,10-19", 100, v::partial, {{0, 1}, {10, 10}}},
      {"bytes= 0-1 , 5-6 ", 100, v::partial, {{0, 2}, {5, 2}}},
      {"bytes=0-1,200-300", 100, v::partial, {{0, 2}}},    // the range past the end is dropped
      {"bytes=100-", 100, v::unsatisfiable, {}},
      {"bytes=100-200,300-", 100, v::unsatisfiable, {}},
      {"bytes=-0", 100, v::unsatisfiable, {}},
      {"bytes=0-", 0, v::unsatisfiable, {}},
      {"bytes=0-99,0-99", 100, v::whole, {}},              // more than the file: send it once
      {"bytes=", 100, v::whole, {}},
      {"bytes=,", 100, v::whole, {}},
      {"bytes=5-2", 100, v::invalid, {}},
      {"bytes=a-b", 100, v::invalid, {}},
      {"bytes=-", 100, v::invalid, {}},
      {"bytes=--5", 100, v::invalid, {}},
      {"bytes=+5-9", 100, v::invalid, {}},
      {"bytes=0", 100, v::invalid, {}},
      {"items=0-9", 100, v::invalid, {}},
      {"bytes=99999999999999999999-", 100, v::invalid, {}},  // beyond 64 bits
  };
  for (const row& r : rows) {
    rangePlan plan = planRanges(r.header, r.size);
    EXPECT_EQ(plan.verdict, r.verdict) << r.header;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
    // For bytes=-10 on 100 bytes, the plan holds start 90 and length 10.
    for (const byteRange& b : plan.ranges) got.emplace_back(b.start, b.length);
    EXPECT_EQ(got, r.ranges) << r.header;
  }
}

}  // namespace valix
