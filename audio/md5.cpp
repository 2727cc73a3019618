#include "audio/md5.h"

#include <openssl/evp.h>

namespace valix {

md5::md5() : ctx_(EVP_MD_CTX_new()) {
  ok_ = ctx_ != nullptr && EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr) == 1;
}

md5::~md5() { EVP_MD_CTX_free(ctx_); }

void md5::update(std::span<const std::uint8_t> bytes) {
  if (ok_) ok_ = EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) == 1;
}

std::array<std::uint8_t, 16> md5::finish() {
  std::array<std::uint8_t, 16> digest{};
  unsigned length = 0;
  if (!ok_ || EVP_DigestFinal_ex(ctx_, digest.data(), &length) != 1 || length != digest.size())
    digest = {};
  ok_ = false;
  return digest;
}

}  // namespace valix
