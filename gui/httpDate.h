#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace valix {

// The HTTP date of t (seconds since the epoch, UTC): "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate(std::time_t t);

// Seconds since the epoch of an HTTP date in any of its three accepted forms (IMF-fixdate,
// RFC 850, asctime); nothing when the text is not a whole date of one of them.
std::optional<std::time_t> parseHttpDate(std::string_view text);

}  // namespace valix
