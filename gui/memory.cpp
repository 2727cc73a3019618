#include "gui/memory.h"

#include <malloc.h>

namespace valix {

// Blocks from 256 KiB up get mappings of their own; fixing the threshold also stops glibc from
// raising it after large frees, which would keep later tracks' buffers in the heap.
static constexpr int mmapThresholdBytes = 256 * 1024;
// Free memory at the top of the heap beyond this goes back at once.
static constexpr int trimThresholdBytes = 4 * 1024 * 1024;

void setReclaimPolicy() {
  mallopt(M_MMAP_THRESHOLD, mmapThresholdBytes);
  mallopt(M_TRIM_THRESHOLD, trimThresholdBytes);
}

void returnFreedMemory() { malloc_trim(0); }

}  // namespace valix
