/*
 * Reads or drops an upload body through the server's streaming reader after checking its declared
 * length. declaredLength classifies the headers. readBody buffers an accepted body. discardBody
 * drains one no handler read, so the connection can carry the next request. Both set consumed, so
 * the reader is never used twice.
 */
#include "gui/body.h"

#include <charconv>
#include <new>
#include <string>

namespace valix {

namespace {

// How the request says its body ends.
struct declared {
  bool valid = true;     // false: unreadable or above the limit
  bool none = false;     // neither Content-Length nor Transfer-Encoding: no body at all
  std::uint64_t bytes = 0;  // Content-Length, when given
};

declared declaredLength(const httplib::Request& req, std::uint64_t maxBytes) {
  // Transfer-Encoding yields the default: valid but of unknown length. The body is then read with
  // no reservation, bounded only by the running check against maxBytes.
  if (req.has_header("Transfer-Encoding")) return {};
  if (!req.has_header("Content-Length")) return {true, true, 0};
  std::string text = req.get_header_value("Content-Length");
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Rejects empty or trailing text such as "12abc", and any length above maxBytes; such a body
  // stays unread.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n > maxBytes) {
    return {false, false, 0};
  }
  return {true, n == 0, n};
}

}  // namespace

std::optional<byteBuffer> readBody(bodySource& body, std::uint64_t maxBytes) {
  declared length = declaredLength(body.req, maxBytes);
  if (!length.valid) return std::nullopt;
  // Set before reading, so a later discardBody skips even a failed or partial read.
  body.consumed = true;
  byteBuffer bytes;
  if (length.none) return bytes;
  try {
    if (length.bytes > 0) bytes.reserve(length.bytes + 512);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  bool ok = body.reader([&bytes, maxBytes](const char* data, std::size_t n) {
    // A running total stops a body longer than declared, or a chunked one, at maxBytes; returning
    // false aborts the reader.
    if (bytes.size() + n > maxBytes) return false;
    try {
      bytes.insert(bytes.end(), data, data + n);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  });
  if (!ok) return std::nullopt;
  return bytes;
}

void discardBody(bodySource& body) {
  if (body.consumed) return;
  declared length = declaredLength(body.req, maxBodyBytes);
  if (!length.valid || length.none) return;
  body.consumed = true;
  std::uint64_t seen = 0;
  body.reader([&seen](const char*, std::size_t n) {
    seen += n;
    return seen <= maxBodyBytes;
  });
}

}  // namespace valix
