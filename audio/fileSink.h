#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "audio/byteSink.h"

namespace valix {

// An open file written through its descriptor, unbuffered (wrap it in a bufferedWriter).
// Errors carry the system's own message: the path, ": " and the system's text.
// Closes the file on destruction if close() was not called; move-only.
class fileSink final : public byteSink {
 public:
  // Creates the file, or truncates an existing one, with ordinary read-write permissions.
  static result<fileSink> create(const std::string& path);

  fileSink(fileSink&& other) noexcept;
  fileSink& operator=(fileSink&& other) noexcept;
  fileSink(const fileSink&) = delete;
  fileSink& operator=(const fileSink&) = delete;
  ~fileSink() override;

  // Appends the bytes at the current end of what was written.
  status write(std::span<const std::uint8_t> bytes) override;

  // Overwrites bytes at offsetBytes from the start of the file, leaving the append position.
  status writeAt(std::uint64_t offsetBytes, std::span<const std::uint8_t> bytes);

  // Closes the file; returns the system's failure to close, if any.
  status close();

 private:
  fileSink(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::unexpected<error> systemError(int code) const;
  status writeAll(std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> offsetBytes);

  std::string path_;
  int fd_ = -1;
};

// Creates or truncates the file at path, runs write on it and closes it. Returns the first
// failure: creating, writing (the file is then closed, its close error dropped) or closing.
// A partly written file is never removed.
status writeNewFile(const std::string& path, const std::function<status(fileSink&)>& write);

}  // namespace valix
