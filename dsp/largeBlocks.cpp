#include "dsp/largeBlocks.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace valix {

namespace {

// The size of a huge page on x86-64 and of the common arm64 configuration.
constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

}  // namespace

void* allocateLargeBlock(std::size_t bytes) {
  // aligned_alloc wants a multiple of the alignment; the rounding also lets the last huge page
  // be a whole one.
  const std::size_t rounded = (bytes + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
  if (rounded < bytes) throw std::bad_alloc();
  void* block = std::aligned_alloc(hugePageBytes, rounded);
  if (block == nullptr) throw std::bad_alloc();
  // Only advice: a system without transparent huge pages refuses it and the block works as is.
  (void)madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

void freeLargeBlock(void* block) noexcept { std::free(block); }

}  // namespace valix
