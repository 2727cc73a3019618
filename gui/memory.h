#pragma once

namespace valix {

// Makes the allocator give memory back early: large blocks come from their own mappings and
// are unmapped when freed, and the heap is trimmed once its free top passes a few MiB.
void setReclaimPolicy();

// Returns every freed page of every allocator arena to the operating system.
void returnFreedMemory();

}  // namespace valix
