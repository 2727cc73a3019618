#include "audio/wavTags.h"

#include <string>
#include <string_view>

#include "audio/id3Tag.h"

namespace valix {

namespace {

// Chunks are put together as strings of bytes.
void put32(std::string& out, std::size_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

// One RIFF chunk: identifier, little-endian size of the body, body, pad byte to an even size.
template <class bytes>
void putChunk(std::string& out, std::string_view id, const bytes& body) {
  out += id;
  put32(out, body.size());
  out.append(body.begin(), body.end());
  if (body.size() % 2 != 0) out.push_back(0);
}

void putInfo(std::string& list, std::string_view id, const std::string& text) {
  if (!text.empty()) putChunk(list, id, text + '\0');
}

}  // namespace

std::vector<std::uint8_t> wavTagChunks(const tags& t) {
  if (t.empty()) return {};
  std::string info = "INFO";
  putInfo(info, "INAM", t.title);
  putInfo(info, "IART", t.artist);
  putInfo(info, "IPRD", t.album);
  putInfo(info, "ICRD", t.date);
  putInfo(info, "IGNR", t.genre);
  putInfo(info, "ICMT", t.comment);
  putInfo(info, "IPRT", t.track > 0 ? std::to_string(t.track) : std::string());
  std::string chunks;
  if (info.size() > 4) putChunk(chunks, "LIST", info);
  putChunk(chunks, "id3 ", id3Tag(t));
  return {chunks.begin(), chunks.end()};
}

}  // namespace valix
