// aligned_alloc - 16-byte aligned blocks for pixel and value arrays.
//
// allocate(size) takes size + 32 bytes and returns a 16-byte aligned address inside it; a table
// maps each returned address back to its raw block for freeing. AlignedBuffer is the RAII form.
#pragma once

#include <cstddef>
#include <memory>

namespace drux {

void* AlignedAllocate(size_t size);
void AlignedFree(void* p);  // null is ignored; an address not from AlignedAllocate is ignored

// The block table, for tests and diagnostics: its current number of entries and live blocks.
size_t AlignedTableCapacity();
size_t AlignedLiveBlocks();

struct AlignedDeleter {
  void operator()(void* p) const { AlignedFree(p); }
};
template <typename T>
using AlignedPtr = std::unique_ptr<T[], AlignedDeleter>;

template <typename T>
AlignedPtr<T> MakeAligned(size_t count) {
  return AlignedPtr<T>(static_cast<T*>(AlignedAllocate(count * sizeof(T))));
}

}  // namespace drux
