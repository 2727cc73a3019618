#pragma once
#include <cstdint>
#include <span>

#include "audio/error.h"

namespace valix {

// Somewhere bytes go, in order: a file, a memory buffer, a buffered writer over either.
class byteSink {
 public:
  virtual ~byteSink() = default;

  // Appends all the bytes; after a failure an unknown prefix of them may have been written.
  virtual status write(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace valix
