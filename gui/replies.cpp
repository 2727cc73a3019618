/*
 * Builds the server's two reply forms: plain-text errors, and 301 redirects whose HTML body
 * repeats the location escaped.
 */
#include "gui/replies.h"

namespace valix {

void plainError(httplib::Response& res, int status, std::string_view message) {
  res.status = status;
  res.set_header("X-Content-Type-Options", "nosniff");
  std::string body(message);
  body += '\n';
  res.set_content(body, "text/plain; charset=utf-8");
}

// The location comes from the request line, so it is escaped before it goes into HTML.
static std::string htmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Quotes become numeric references, so the location cannot end the double-quoted href
      // attribute.
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void permanentRedirect(httplib::Response& res, const std::string& location) {
  res.status = 301;
  // The Location header takes the location as given; only the HTML body is escaped.
  res.set_header("Location", location);
  res.set_content("<a href=\"" + htmlEscape(location) + "\">Moved Permanently</a>.\n\n",
                  "text/html; charset=utf-8");
}

}  // namespace valix
