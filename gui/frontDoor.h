#pragma once
#include <string>
#include <string_view>

namespace valix {

// What happens to a request before any route handler sees it.
enum class doorVerdict {
  pass,        // a known route with an accepted method: hand it to the router
  forbidden,   // Host is not exactly the listener address: 403 "interdit"
  notFound,    // no route at that path: 404
  notAllowed,  // a known route, another method: 405 with an Allow header
  redirect,    // the prefix without its final "/": 301 to the prefix
};

struct doorAnswer {
  doorVerdict verdict = doorVerdict::pass;
  std::string header;  // Location for redirect, Allow for notAllowed, else empty
};

// The request's part that the decision needs. path is the decoded path without the query;
// target is the raw request target, whose query a redirect keeps.
struct doorRequest {
  std::string_view host;
  std::string_view method;
  std::string_view path;
  std::string_view target;
};

// Host check, then routing by exact path under "/" + token + "/" and by method.
doorAnswer frontDoor(const doorRequest& req, std::string_view hostPort, std::string_view token);

}  // namespace valix
