#pragma once
#include <httplib.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "dsp/largeBlocks.h"

namespace valix {

// Largest request body accepted by the upload routes: 2500 MiB.
inline constexpr std::uint64_t maxBodyBytes = 2500ull * 1048576;

// The body of an upload request, read on demand through the server's streaming reader.
struct bodySource {
  const httplib::Request& req;
  const httplib::ContentReader& reader;
  bool consumed = false;  // the reader has been used (or must not be: see discardBody)
};

// Reads the whole body into one buffer sized once from Content-Length + 512 bytes. Nothing
// when the declared length is unreadable or above maxBytes (the body is then left unread), when
// more than maxBytes arrive, or when reading fails.
std::optional<byteBuffer> readBody(bodySource& body, std::uint64_t maxBytes = maxBodyBytes);

// Reads and drops a body that no handler read, so that the connection can carry the next
// request; leaves alone a body whose declared length is unreadable or too large.
void discardBody(bodySource& body);

}  // namespace valix
