#pragma once
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "dsp/largeBlocks.h"

namespace valix {

// Allocator whose sized-up elements are left uninitialised: a whole track's channel is written
// sample by sample right after it is sized, and zeroing it first would be one more pass over
// hundreds of megabytes. Whoever grows a channel writes every new sample. A channel of a track's
// size lives in huge pages (see allocateLargeBlock): on a machine where a first touch of a page
// is slow, its faults would otherwise cost more than the arithmetic done on it.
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

// One channel of a track: 32-bit samples, which hold 16- and 24-bit sources exactly and halve
// the memory of a whole track. Stages compute in double and round once when they store.
using channelData = std::vector<float, uninitialised<float>>;

// A channel's samples in 64 bits, for the signal functions that work on whole arrays of doubles.
inline std::vector<double> widened(const channelData& x) { return {x.begin(), x.end()}; }

// Samples rounded to a channel's 32 bits.
inline channelData narrowed(const std::vector<double>& x) {
  channelData out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = static_cast<float>(x[i]);
  return out;
}

// One audio signal: two channels, full scale ±1, index 0 the left one. Both channels always
// have the same length; the sample rate travels beside it.
struct stereo {
  std::array<channelData, 2> ch;

  // Samples per channel.
  std::size_t frames() const { return ch[0].size(); }
};

}  // namespace valix
