#pragma once
#include <httplib.h>

#include <string>
#include <string_view>

namespace valix {

// The server's plain-text error form: the status, Content-Type "text/plain; charset=utf-8",
// X-Content-Type-Options "nosniff", and the message followed by one line feed.
void plainError(httplib::Response& res, int status, std::string_view message);

// A permanent redirect (301) to `location`, with a short HTML body naming it.
void permanentRedirect(httplib::Response& res, const std::string& location);

}  // namespace valix
