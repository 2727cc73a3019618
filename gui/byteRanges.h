#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace valix {

struct byteRange {
  std::uint64_t start = 0;   // first byte
  std::uint64_t length = 0;  // bytes, at least 1
};

enum class rangeVerdict {
  whole,          // no usable Range: send the whole file (200)
  partial,        // send `ranges` (206)
  unsatisfiable,  // syntactically fine but no range overlaps the file (416, "bytes */size")
  invalid,        // malformed Range header (416)
};

struct rangePlan {
  rangeVerdict verdict = rangeVerdict::whole;
  std::vector<byteRange> ranges;  // in the order asked; only for partial
};

// Plans the answer to a Range header (empty text: no header) for a file of `size` bytes.
// Ends past the file are clipped, starts past it dropped; a request whose ranges add up to
// more than the file gets the whole file, so that overlapping ranges cannot multiply it.
rangePlan planRanges(std::string_view header, std::uint64_t size);

}  // namespace valix
