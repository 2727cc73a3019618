/*
 * Turns an upload's bytes into a decoded track, with WAV files read in place rather than decoded
 * whole.
 */
#include "pipeline/upload.h"

#include <utility>

#include "audio/decode.h"
#include "audio/readTags.h"
#include "audio/wavFile.h"

namespace valix {

result<decoded> decodeUpload(byteBuffer& bytes, const std::string& extension) {
  result<decoded> track = decode(bytes, extension);
  if (track) track->meta = readTags(bytes, extension);
  // Swapping with an empty buffer frees the storage, which clear() would keep.
  byteBuffer().swap(bytes);
  return track;
}

result<decoded> openUpload(byteBuffer bytes, const std::string& extension) {
  if (extension == ".wav") return streamWAV(std::move(bytes));
  return decodeUpload(bytes, extension);
}

}  // namespace valix
