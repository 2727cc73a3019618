/*
 * Batches writes for a byteSink: write copies bytes into a fixed buffer, spill hands the buffer to
 * the sink when it fills, and flush spills whatever remains. Once the sink fails, the error is
 * kept and every later call returns it without reaching the sink.
 */
#include "audio/bufferedWriter.h"

#include <algorithm>
#include <cstring>

namespace valix {

bufferedWriter::bufferedWriter(byteSink& sink, std::size_t capacityBytes)
    : sink_(sink), buffer_(std::max<std::size_t>(capacityBytes, 1)) {}

void bufferedWriter::spill() {
  if (used_ > 0 && !failure_) {
    if (auto written = sink_.write({buffer_.data(), used_}); !written) failure_ = written.error();
  }
  used_ = 0;
}

status bufferedWriter::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty() && !failure_) {
    // Only an empty buffer may be bypassed; otherwise these bytes would reach the sink ahead of
    // those already buffered.
    if (used_ == 0 && bytes.size() >= buffer_.size()) {
      // A write as large as the buffer goes straight through instead of being copied.
      if (auto written = sink_.write(bytes); !written) failure_ = written.error();
      break;
    }
    const std::size_t n = std::min(bytes.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    bytes = bytes.subspan(n);
    if (used_ == buffer_.size()) spill();
  }
  if (failure_) return std::unexpected(*failure_);
  return {};
}

status bufferedWriter::flush() {
  spill();
  if (failure_) return std::unexpected(*failure_);
  return {};
}

}  // namespace valix
