/*
 * Scans raw request bytes for the head before the HTTP library does. Each line ends at a line
 * feed; the first line gives the method, Host values come from lines ending in CR LF, and the
 * first bare CR LF ends the head. Bounds on bytes and lines turn an over-long head into tooLarge
 * instead of waiting for more bytes.
 */
#include "gui/requestHead.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "gui/trimmed.h"

namespace valix {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  // Header names are compared without regard to ASCII case, lengths first, so "Hostx" never
  // matches.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

requestHead scanHead(std::string_view bytes) {
  requestHead head;
  std::size_t start = 0;
  std::size_t lines = 0;
  while (true) {
    const std::size_t end = bytes.find('\n', start);
    // With no line feed, 65536 or more buffered bytes give tooLarge and 100 bytes give incomplete;
    // a line feed at or past the bound also gives tooLarge.
    if (end == std::string_view::npos || end >= maxHeadBytes) {
      head.state = bytes.size() >= maxHeadBytes ? headState::tooLarge : headState::incomplete;
      return head;
    }
    const std::string_view line = bytes.substr(start, end + 1 - start);
    start = end + 1;
    if (lines == 0) {
      head.method = line.substr(0, line.find_first_of(" \r\n"));
    } else if (line == "\r\n") {
      head.state = headState::complete;
      head.bytes = start;
      return head;
    } else if (lines > maxHeaderLines) {
      head.state = headState::tooLarge;
      return head;
    } else if (line.ends_with("\r\n")) {
      // The library skips a line that does not end in CR LF; so does the Host check.
      const std::size_t colon = line.find(':');
      if (colon != std::string_view::npos && sameName(line.substr(0, colon), "Host")) {
        // The length drops the colon and the trailing CR LF, so "Host:  a.b \r\n" gives "a.b".
        const std::string_view value = trimmed(line.substr(colon + 1, line.size() - colon - 3));
        if (!value.empty()) head.hosts.emplace_back(value);
      }
    }
    ++lines;
  }
}

bool libraryMethod(std::string_view method) {
  constexpr std::array<std::string_view, 10> known = {
      "GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};
  return std::find(known.begin(), known.end(), method) != known.end();
}

}  // namespace valix
