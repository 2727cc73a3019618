#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace valix {

// The MIME type of a cover picture told by its first bytes: "image/jpeg" or "image/png", or
// empty for any other content, whatever the tag that held it declared.
std::string_view pictureMimeType(std::span<const std::uint8_t> bytes);

}  // namespace valix
