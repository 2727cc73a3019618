#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace valix {

// The head of a request (request line and header lines, up to the empty line), looked at
// before the HTTP library parses it, line by line as the library reads it: a line ends at a
// line feed, and the head ends at the first header line that is exactly CR LF.

// Largest head accepted: request line and header lines with their line ends.
inline constexpr std::size_t maxHeadBytes = 65536;
// Most header lines accepted.
inline constexpr std::size_t maxHeaderLines = 100;

enum class headState {
  incomplete,  // more bytes are needed
  complete,    // the head ends within the bytes
  tooLarge,    // the head is, or is going to be, larger than the bounds
};

struct requestHead {
  headState state = headState::incomplete;
  std::size_t bytes = 0;           // length of the complete head, line ends included
  std::string_view method;         // the request line up to its first blank
  std::vector<std::string> hosts;  // every Host value as sent, blanks around it trimmed
};

// Scans the start of a connection's pending bytes. The views point into `bytes`.
requestHead scanHead(std::string_view bytes);

// Whether the HTTP library parses requests with this method; it refuses the others before any
// handler sees them.
bool libraryMethod(std::string_view method);

}  // namespace valix
