// libFuzzer entry: hands arbitrary bytes to the SOFA reader, in this process, so that a crash
// anywhere on the way, libmysofa included, is seen. Any refusal is fine; crashes, sanitizer
// reports, leaks, timeouts and oversized allocations are the findings.
//
// The reader refuses a file shorter or longer than its HDF5 superblock says before libmysofa
// sees it; most mutations change the length, so the entry writes the input's own length there
// first (in the superblock versions 0 and 2 of the seeds), and mutated files reach the library.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "spatial/sofaRead.h"

using namespace valix;

namespace {

// The end-of-file address of a version 0 or 2 superblock with 8-byte addresses set to the size.
std::vector<std::uint8_t> withItsLength(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  const std::size_t at = size > 8 && bytes[8] == 0 ? 40 : 28;
  if (size >= at + 8)
    for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto got = readSOFA(withItsLength(data, size));
  if (!got) {
    if (!got.error().message.starts_with("jeu HRTF illisible : ")) std::abort();
    return 0;
  }
  // Every success must keep the reader's promises.
  const measuredSet& m = *got;
  const std::size_t n = m.directions();
  if (n == 0 || m.taps == 0 || m.elevationDeg.size() != n || m.distanceM.size() != n ||
      m.delaySamples.size() != 2 * n || m.ir.size() != 2 * n * m.taps)
    std::abort();
  for (std::size_t d = 0; d < n; ++d)
    if (!(m.azimuthDeg[d] >= 0 && m.azimuthDeg[d] < 360) || !(std::fabs(m.elevationDeg[d]) <= 90))
      std::abort();
  for (float v : m.ir)
    if (!std::isfinite(v)) std::abort();
  return 0;
}
