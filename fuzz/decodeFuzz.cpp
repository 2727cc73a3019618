// libFuzzer entry: hands arbitrary bytes to `decode` under the extension this target was built
// for (VALIX_FUZZ_EXTENSION). Any result is fine; crashes, sanitizer reports, leaks, timeouts
// and oversized allocations are the findings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "audio/decode.h"

using namespace valix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto got = decode(std::span<const std::uint8_t>(data, size), VALIX_FUZZ_EXTENSION);
  // Every success must keep the channels' promise.
  if (got && (got->x.ch[0].size() != got->x.ch[1].size() || got->x.ch[0].empty())) std::abort();
  if (!got && got.error().message.empty()) std::abort();
  return 0;
}
