#include "audio/read.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/decode.h"

namespace valix {

namespace {

struct fileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

error systemError(const std::string& path) { return error{path + ": " + std::strerror(errno)}; }

// Reads until the end of the file, so that a file that is not regular (or that grows while it
// is read) still arrives whole; a regular file is read in one call into a buffer of its size.
result<std::vector<std::uint8_t>> readWhole(const std::string& path) {
  std::unique_ptr<std::FILE, fileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected(systemError(path));
  struct stat info {};
  std::size_t expectedBytes = 0;
  if (fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode)) {
    expectedBytes = static_cast<std::size_t>(info.st_size);
  }
  constexpr std::size_t minChunkBytes = 1 << 16;
  std::vector<std::uint8_t> bytes;
  std::size_t used = 0;
  for (;;) {
    bytes.resize(std::max(used + minChunkBytes, expectedBytes + 1));
    const std::size_t got = std::fread(bytes.data() + used, 1, bytes.size() - used, file.get());
    used += got;
    if (got == 0 || used < bytes.size()) {
      if (std::ferror(file.get())) return std::unexpected(systemError(path));
      if (std::feof(file.get())) break;
    }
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
  auto bytes = readWhole(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return decode(*bytes, pathExtension(path));
}

}  // namespace valix
