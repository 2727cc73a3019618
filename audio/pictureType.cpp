#include "audio/pictureType.h"

#include <algorithm>
#include <array>

namespace valix {

namespace {

// The signatures that open every JPEG file (start of image, then a marker) and every PNG file.
constexpr std::array<std::uint8_t, 3> jpegStart{0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 8> pngStart{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> start) {
  return bytes.size() > start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

}  // namespace

std::string_view pictureMimeType(std::span<const std::uint8_t> bytes) {
  if (startsWith(bytes, jpegStart)) return "image/jpeg";
  if (startsWith(bytes, pngStart)) return "image/png";
  return {};
}

}  // namespace valix
