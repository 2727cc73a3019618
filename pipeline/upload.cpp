#include "pipeline/upload.h"

#include "audio/decode.h"
#include "audio/readTags.h"

namespace valix {

result<decoded> decodeUpload(std::vector<std::uint8_t>& bytes, const std::string& extension) {
  result<decoded> track = decode(bytes, extension);
  if (track) track->meta = readTags(bytes, extension);
  std::vector<std::uint8_t>().swap(bytes);
  return track;
}

}  // namespace valix
