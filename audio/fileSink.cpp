/*
 * Writes files through raw POSIX descriptors. create opens or truncates a file, and write and
 * writeAt both go through writeAll, which loops until every byte lands. sync and close report
 * system failures through writeError. writeNewFile runs a caller's writer on a pendingFile's sink
 * and commits only when that writer succeeded.
 */
#include "audio/fileSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "audio/pendingFile.h"
#include "audio/writeError.h"

namespace valix {

result<fileSink> fileSink::create(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of any program this process later starts, and the umask
  // further narrows the 0666 mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return writeError(path, errno);
  return fileSink(path, fd);
}

// The moved-from object gets -1, so its destructor and close do nothing.
fileSink::fileSink(fileSink&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

fileSink& fileSink::operator=(fileSink&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

fileSink::~fileSink() {
  if (fd_ >= 0) ::close(fd_);
}

status fileSink::writeAll(std::span<const std::uint8_t> bytes,
                          std::optional<std::uint64_t> offsetBytes) {
  // A short write returns fewer bytes than asked, and the loop resumes after them: 10000 bytes
  // written as 8192 and then 1808 take two calls.
  while (!bytes.empty()) {
    const ssize_t n =
        offsetBytes ? ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(*offsetBytes))
                    : ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return writeError(path_, errno);
    // A regular file only writes nothing when it cannot grow.
    if (n == 0) return writeError(path_, ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    // pwrite leaves the file position unchanged, so the offset is advanced by hand for the next
    // piece.
    if (offsetBytes) *offsetBytes += static_cast<std::uint64_t>(n);
  }
  return {};
}

status fileSink::write(std::span<const std::uint8_t> bytes) {
  return writeAll(bytes, std::nullopt);
}

status fileSink::writeAt(std::uint64_t offsetBytes, std::span<const std::uint8_t> bytes) {
  return writeAll(bytes, offsetBytes);
}

status fileSink::sync() {
  if (::fdatasync(fd_) != 0) return writeError(path_, errno);
  return {};
}

status fileSink::close() {
  if (fd_ < 0) return {};
  // The descriptor is gone after close even when it reports a failure (no retry on EINTR).
  const int code = ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
  if (code != 0) return writeError(path_, code);
  return {};
}

status writeNewFile(const std::string& path, const std::function<status(fileSink&)>& write) {
  auto file = pendingFile::create(path);
  if (!file) return std::unexpected(file.error());
  // On a failure the pending file's end removes what was written.
  if (auto written = write(file->sink()); !written) return written;
  return file->commit();
}

}  // namespace valix
