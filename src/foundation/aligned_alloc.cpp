// aligned_alloc - 16-byte aligned blocks and the table that frees them.
//
// Each block takes size + 32 bytes from the heap; the returned address is the first 16-byte
// boundary strictly after the raw address, so at least 16 bytes of slack remain past the end.
// A process-wide open-addressing table (linear probing, 1024 entries at first) maps returned
// addresses back to raw ones. It doubles when it becomes half full, which keeps every probe
// sequence short (a table that only grew when a probe ran past its length would be full by then,
// and each probe would walk most of it). Removal shifts later entries back, so there are no
// tombstones and lookups never slow down after many frees.
//
// A mutex guards the table: the player allocates on the main thread, but a lock costs nothing
// next to malloc and keeps a stray worker from corrupting it.
#include "foundation/aligned_alloc.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace drux {

namespace {

struct KBlockEntry {
  uintptr_t aligned;  // 0 = empty
  void* raw;
};

// Plain globals with no destructor work, so frees during static destruction still find them.
constinit KBlockEntry* gEntries = nullptr;
constinit size_t gCapacity = 0;  // a power of two
constinit size_t gLive = 0;
constinit std::mutex gLock;

constexpr size_t kInitialCapacity = 1024;

size_t HomeSlot(uintptr_t key, size_t capacity) {
  // Addresses are 16-aligned: drop the zero bits, then Fibonacci hashing spreads neighbours.
  uint64_t h = static_cast<uint64_t>(key >> 4) * 0x9e3779b97f4a7c15ull;
  return static_cast<size_t>(h >> 32) & (capacity - 1);
}

void InsertInto(KBlockEntry* entries, size_t capacity, uintptr_t key, void* raw) {
  size_t i = HomeSlot(key, capacity);
  while (entries[i].aligned != 0) i = (i + 1) & (capacity - 1);
  entries[i] = {key, raw};
}

// False when the table cannot be made (out of memory); the old one then stays.
bool Reserve(size_t needed) {
  if (gEntries != nullptr && needed * 2 <= gCapacity) return true;
  size_t capacity = gCapacity == 0 ? kInitialCapacity : gCapacity;
  while (needed * 2 > capacity) capacity *= 2;
  auto* entries = static_cast<KBlockEntry*>(std::calloc(capacity, sizeof(KBlockEntry)));
  if (entries == nullptr) return false;
  for (size_t i = 0; i < gCapacity; ++i)
    if (gEntries[i].aligned != 0)
      InsertInto(entries, capacity, gEntries[i].aligned, gEntries[i].raw);
  std::free(gEntries);
  gEntries = entries;
  gCapacity = capacity;
  return true;
}

}  // namespace

void* AlignedAllocate(size_t size) {
  if (size > SIZE_MAX - 32) return nullptr;
  void* raw = std::malloc(size + 32);
  if (raw == nullptr) return nullptr;
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 16) & ~uintptr_t{15};
  std::lock_guard<std::mutex> hold(gLock);
  if (!Reserve(gLive + 1)) {
    std::free(raw);
    return nullptr;
  }
  InsertInto(gEntries, gCapacity, aligned, raw);
  ++gLive;
  return reinterpret_cast<void*>(aligned);
}

void AlignedFree(void* p) {
  if (p == nullptr) return;
  uintptr_t key = reinterpret_cast<uintptr_t>(p);
  void* raw = nullptr;
  {
    std::lock_guard<std::mutex> hold(gLock);
    if (gEntries == nullptr) return;
    size_t mask = gCapacity - 1;
    size_t i = HomeSlot(key, gCapacity);
    while (gEntries[i].aligned != key) {
      if (gEntries[i].aligned == 0) return;  // not ours: ignored
      i = (i + 1) & mask;
    }
    raw = gEntries[i].raw;
    // Backward-shift deletion: move up each later entry whose home is at or before the hole.
    size_t hole = i;
    for (size_t j = (hole + 1) & mask; gEntries[j].aligned != 0; j = (j + 1) & mask) {
      size_t home = HomeSlot(gEntries[j].aligned, gCapacity);
      // Distance from home to j versus from home to the hole, both along the probe direction.
      if (((j - home) & mask) >= ((j - hole) & mask)) {
        gEntries[hole] = gEntries[j];
        hole = j;
      }
    }
    gEntries[hole] = {0, nullptr};
    --gLive;
  }
  std::free(raw);
}

size_t AlignedTableCapacity() {
  std::lock_guard<std::mutex> hold(gLock);
  return gCapacity;
}

size_t AlignedLiveBlocks() {
  std::lock_guard<std::mutex> hold(gLock);
  return gLive;
}

}  // namespace drux
