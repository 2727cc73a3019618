#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "audio/md5.h"

namespace valix {

namespace {

std::string hex(const std::array<std::uint8_t, 16>& digest) {
  std::string text;
  for (std::uint8_t b : digest) {
    text += "0123456789abcdef"[b >> 4];
    text += "0123456789abcdef"[b & 15];
  }
  return text;
}

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string digestOf(const std::string& message) {
  md5 d;
  d.update(bytesOf(message));
  return hex(d.finish());
}

}  // namespace

// The test suite of RFC 1321 (appendix A.5), and messages whose padding lands on each side of
// the block boundary: 55 bytes fit one block with their length, 56 and 64 need a second one.
TEST(md5, referenceDigests) {
  struct row {
    std::string message, digest;
  } rows[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
  };
  for (const row& r : rows) EXPECT_EQ(digestOf(r.message), r.digest) << r.message.size();
}

// Fed in two pieces split anywhere, or a byte at a time, the digest is the whole message's.
TEST(md5, piecesGiveTheWholeMessagesDigest) {
  std::string message;
  for (int i = 0; i < 200; ++i) message += static_cast<char>(i * 37 + 11);
  const std::string whole = digestOf(message);
  for (std::size_t split = 0; split <= message.size(); ++split) {
    md5 d;
    d.update(bytesOf(message.substr(0, split)));
    d.update(bytesOf(message.substr(split)));
    EXPECT_EQ(hex(d.finish()), whole) << split;
  }
  md5 d;
  for (char c : message) d.update(bytesOf(std::string(1, c)));
  EXPECT_EQ(hex(d.finish()), whole);
}

}  // namespace valix
