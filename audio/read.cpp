#include "audio/read.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "audio/decode.h"
#include "audio/readTags.h"
#include "audio/stereo.h"
#include "audio/wavFile.h"
#include "dsp/largeBlocks.h"

namespace valix {

namespace {

struct fileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

error systemError(const std::string& path) { return error{path + ": " + std::strerror(errno)}; }

// Reads until the end of the file, so that a file that is not regular (or that grows while it
// is read) still arrives whole; a regular file is read in one call into a buffer of its size.
// Stops with an error once more than maxBytes have arrived: an endless stream (a device, a
// pipe) is not read until memory runs out.
result<byteBuffer> readWhole(std::FILE* file, const std::string& path, std::uint64_t maxBytes) {
  const std::unexpected<error> tooBig = fail(path + ": fichier trop gros pour une piste audio");
  struct stat info {};
  std::size_t expectedBytes = 0;
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return tooBig;
    expectedBytes = static_cast<std::size_t>(info.st_size);
  }
  constexpr std::size_t minChunkBytes = 1 << 16;
  byteBuffer bytes;
  std::size_t used = 0;
  try {
    for (;;) {
      if (used > maxBytes) return tooBig;
      bytes.resize(std::max(used + minChunkBytes, expectedBytes + 1));
      const std::size_t got = std::fread(bytes.data() + used, 1, bytes.size() - used, file);
      used += got;
      if (got == 0 || used < bytes.size()) {
        if (std::ferror(file)) return std::unexpected(systemError(path));
        if (std::feof(file)) break;
      }
    }
  } catch (const std::bad_alloc&) {
    return fail(path + ": mémoire insuffisante pour lire ce fichier");
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace

std::string_view pathExtension(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) {
    return {};
  }
  return path.substr(dot);
}

result<decoded> read(const std::string& path) {
  std::unique_ptr<std::FILE, fileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected(systemError(path));
  // An extension that no decoder takes is refused before a byte is read.
  const std::string_view extension = pathExtension(path);
  const std::uint64_t maxBytes = maxFileBytes(extension);
  if (maxBytes == 0) return decode({}, extension);
  auto bytes = readWhole(file.get(), path, maxBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto track = decode(*bytes, extension);
  if (track) track->meta = readTags(*bytes, extension);
  return track;
}

result<decoded> openTrack(const std::string& path) {
  if (lowerCase(pathExtension(path)) == ".wav") return streamWAV(path);
  return read(path);
}

}  // namespace valix
