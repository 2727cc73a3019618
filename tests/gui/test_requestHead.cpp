/*
 * Checks `scanHead` against a table of raw request heads, comparing each outcome's state, byte
 * count, method and Host values with the expected row, then checks which method names
 * `libraryMethod` accepts. Each row feeds one byte string through the scanner. When the state is
 * `tooLarge`, the method and hosts are left unchecked.
 */
#include <gtest/gtest.h>

#include "gui/requestHead.h"

namespace valix {

TEST(requestHead, scansLikeTheLibraryReads) {
  // Every row but three starts with this 17-byte request line, so expected byte counts are written
  // as `get.size()` plus the length of the header block.
  const std::string get = "GET /x HTTP/1.1\r\n";
  struct row {
    const char* name;
    std::string bytes;
    headState state;
    // Counts up to and including the blank line that ends the head. It is 0 whenever the head is
    // not complete. In the first row, "Host: a:1\r\n" is 11 bytes and the final "\r\n" is 2,
    // giving 13; the trailing "body" is not counted.
    std::size_t headBytes;
    std::string method;
    std::vector<std::string> hosts;
  } rows[] = {
      {"complete",
       get + "Host: a:1\r\n\r\nbody",
       headState::complete,
       get.size() + 13,
       "GET",
       {"a:1"}},
      {"raw bytes, blanks trimmed",
       get + "hOST: \t127.0.0.1%3a80 \r\n\r\n",
       headState::complete,
       get.size() + 26,
       "GET",
       {"127.0.0.1%3a80"}},
      {"every Host in order",
       get + "Host: a\r\nX: y\r\nHost: b\r\n\r\n",
       headState::complete,
       get.size() + 26,
       "GET",
       {"a", "b"}},
      // The library skips a line without CR LF, and a header without a value.
      {"skipped lines",
       get + "Host: a\nHost:\r\nHost: b\r\n\r\n",
       headState::complete,
       get.size() + 26,
       "GET",
       {"b"}},
      {"unknown method", "PROPFIND / HTTP/1.1\r\n\r\n", headState::complete, 23, "PROPFIND", {}},
      {"no end yet", get + "Host: a\r\n", headState::incomplete, 0, "GET", {"a"}},
      {"request line not ended", "GET /aaaa", headState::incomplete, 0, "", {}},
      {"line past 64 KiB",
       get + "X: " + std::string(65536, 'a'),
       headState::tooLarge,
       0,
       "GET",
       {}},
      {"request line past 64 KiB",
       "GET /" + std::string(65536, 'a') + "\r\n",
       headState::tooLarge,
       0,
       "",
       {}},
      {"101 header lines",
       get +
           [] {
             std::string lines;
             // Every line is short, so it is the number of lines, not their size, that makes this
             // row `tooLarge`.
             for (int i = 0; i < 101; ++i) lines += "X: a\r\n";
             return lines;
           }() +
           "\r\n",
       headState::tooLarge,
       0,
       "GET",
       {}},
  };
  for (const row& r : rows) {
    const requestHead head = scanHead(r.bytes);
    EXPECT_EQ(head.state, r.state) << r.name;
    EXPECT_EQ(head.bytes, r.headBytes) << r.name;
    // A head that is too large promises no method or hosts, so only the state and byte count are
    // compared for it.
    if (r.state != headState::tooLarge) {
      EXPECT_EQ(head.method, r.method) << r.name;
      EXPECT_EQ(head.hosts, r.hosts) << r.name;
    }
  }
  EXPECT_TRUE(libraryMethod("OPTIONS"));
  EXPECT_FALSE(libraryMethod("PROPFIND"));
  // The match is case sensitive: lower-case "get" is not a method the library knows.
  EXPECT_FALSE(libraryMethod("get"));
}

}  // namespace valix
