#pragma once
#include <array>
#include <cstdint>
#include <span>

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace valix {

// An MD5 digest fed incrementally (OpenSSL's EVP interface). Should the library refuse MD5
// (a FIPS-only configuration), the digest comes out as sixteen zero bytes, which FLAC readers
// take as "not computed". Not copyable.
class md5 {
 public:
  md5();
  md5(const md5&) = delete;
  md5& operator=(const md5&) = delete;
  ~md5();

  // Adds bytes to the digested message.
  void update(std::span<const std::uint8_t> bytes);

  // The digest of everything added; call once.
  std::array<std::uint8_t, 16> finish();

 private:
  ::evp_md_ctx_st* ctx_ = nullptr;
  bool ok_ = false;
};

}  // namespace valix
