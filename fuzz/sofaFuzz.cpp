// libFuzzer entry: hands arbitrary bytes to the SOFA reader, in this process, so that a crash
// anywhere on the way, libmysofa included, is seen. Any refusal is fine; crashes, sanitizer
// reports, leaks, timeouts and oversized allocations are the findings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "spatial/sofaRead.h"

using namespace valix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto got = readSOFA(std::span<const std::uint8_t>(data, size));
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
