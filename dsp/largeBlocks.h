#pragma once
#include <cstddef>

namespace valix {

// From this size on a block is a whole track's buffer, worth its own huge pages.
inline constexpr std::size_t largeBlockBytes = std::size_t{4} << 20;

// A block of at least `bytes` bytes (largeBlockBytes or more) aligned on 2 MiB and advised to
// the kernel for transparent huge pages (madvise MADV_HUGEPAGE, where the system allows it), so
// that touching it costs one fault per 2 MiB instead of one per 4 KiB page. Its contents are
// left as they come. Throws std::bad_alloc when it cannot be had; freed by freeLargeBlock.
void* allocateLargeBlock(std::size_t bytes);

// Frees a block of allocateLargeBlock (null: nothing).
void freeLargeBlock(void* block) noexcept;

}  // namespace valix
