#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace valix {

// From this size on a buffer is worth its own huge pages: a whole track's channel, the spectra of
// a long convolution.
inline constexpr std::size_t largeBlockBytes = std::size_t{4} << 20;

// A block of at least `bytes` bytes (largeBlockBytes or more) aligned on 2 MiB and advised to
// the kernel for transparent huge pages (madvise MADV_HUGEPAGE, where the system allows it), so
// that touching it costs one fault per 2 MiB instead of one per 4 KiB page. Its contents are
// left as they come. Throws std::bad_alloc when it cannot be had; freed by freeLargeBlock.
void* allocateLargeBlock(std::size_t bytes);

// Frees a block of allocateLargeBlock (null: nothing).
void freeLargeBlock(void* block) noexcept;

// Allocator whose sized-up elements are left uninitialised: a whole track's channel is written
// sample by sample right after it is sized, and zeroing it first would be one more pass over
// hundreds of megabytes. Whoever grows a channel writes every new sample. An array of
// largeBlockBytes or more lives in huge pages (see allocateLargeBlock): on a machine where a first
// touch of a page is slow, its faults would otherwise cost more than the arithmetic done on it.
template <class T>
struct uninitialised : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = uninitialised<U>;
  };
  uninitialised() = default;
  template <class U>
  uninitialised(const uninitialised<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n >= largeBlockBytes / sizeof(T)) return static_cast<T*>(allocateLargeBlock(n * sizeof(T)));
    return std::allocator<T>::allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n >= largeBlockBytes / sizeof(T)) return freeLargeBlock(p);
    std::allocator<T>::deallocate(p, n);
  }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};

// The bytes of a whole file or upload: each is written before it is read, so the buffer is not
// zeroed first, and a large one lives in huge pages.
using byteBuffer = std::vector<std::uint8_t, uninitialised<std::uint8_t>>;

}  // namespace valix
