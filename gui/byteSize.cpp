#include "gui/byteSize.h"

#include <array>

namespace valix {

std::string byteSize(std::uint64_t bytes) {
  constexpr std::array<const char*, 4> units = {"octets", "Ko", "Mo", "Go"};
  std::size_t unit = 0;
  std::uint64_t scale = 1;
  while (unit + 1 < units.size() && bytes >= scale * 1024) {
    scale *= 1024;
    ++unit;
  }
  // Tenths of the unit, in integers: no rounding up through floating point.
  const std::uint64_t tenths = bytes / scale * 10 + bytes % scale * 10 / scale;
  // Appended piece by piece: g++ 12 at -O3 misreads "," + std::to_string(...) as an overlapping
  // copy (-Wrestrict, GCC bug 105329).
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text.append(",").append(std::to_string(tenths % 10));
  return text.append(" ").append(units[unit]);
}

}  // namespace valix
