#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "audio/byteSink.h"

namespace valix {

// An open file written through its descriptor, unbuffered (wrap it in a bufferedWriter).
// Errors are writeError's: the path, ": " and the system's text, or the French full-disk one.
// Closes the file on destruction if close() was not called; move-only.
class fileSink final : public byteSink {
 public:
  // Creates the file, or truncates an existing one, with ordinary read-write permissions.
  static result<fileSink> create(const std::string& path);

  // Takes over an open descriptor; errors name `path`.
  static fileSink adopt(std::string path, int fd) { return fileSink(std::move(path), fd); }

  fileSink(fileSink&& other) noexcept;
  fileSink& operator=(fileSink&& other) noexcept;
  fileSink(const fileSink&) = delete;
  fileSink& operator=(const fileSink&) = delete;
  ~fileSink() override;

  // Appends the bytes at the current end of what was written.
  status write(std::span<const std::uint8_t> bytes) override;

  // Overwrites bytes at offsetBytes from the start of the file, leaving the append position.
  status writeAt(std::uint64_t offsetBytes, std::span<const std::uint8_t> bytes);

  // Waits until the written data is on the disk; returns the system's failure, if any.
  status sync();

  // Closes the file; returns the system's failure to close, if any.
  status close();

 private:
  fileSink(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  status writeAll(std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> offsetBytes);

  std::string path_;
  int fd_ = -1;
};

// Writes a file at path through write, under a temporary name renamed over path once complete
// (see pendingFile). Returns the first failure: creating, writing, flushing, closing or
// renaming; after a failure path is left as it was and no temporary file remains.
status writeNewFile(const std::string& path, const std::function<status(fileSink&)>& write);

}  // namespace valix
