#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio/byteSink.h"

namespace valix {

// Gathers small writes into one buffer and hands it to the underlying sink when full, so that
// per-frame writes of a few bytes become large writes. The first failure of the sink is kept:
// nothing more reaches the sink, and every later write and flush returns that failure.
// Not thread-safe; the sink must outlive the writer.
class bufferedWriter final : public byteSink {
 public:
  // Buffer size used by the WAV and FLAC writers: 1 MiB.
  static constexpr std::size_t defaultBytes = 1048576;

  // Allocates the buffer of capacityBytes (at least 1) once.
  explicit bufferedWriter(byteSink& sink, std::size_t capacityBytes = defaultBytes);

  // Appends the bytes to the buffer, spilling it to the sink whenever it fills.
  status write(std::span<const std::uint8_t> bytes) override;

  // Hands every buffered byte to the sink; returns the first failure seen, if any.
  status flush();

  // Whether a write to the sink has failed.
  bool failed() const { return failure_.has_value(); }

  // Buffer size in bytes.
  std::size_t capacity() const { return buffer_.size(); }

 private:
  void spill();

  byteSink& sink_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  std::optional<error> failure_;
};

}  // namespace valix
