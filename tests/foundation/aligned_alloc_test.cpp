// Aligned allocator: 16-byte alignment, usable size, freeing through the table, table growth.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/aligned_alloc.h"

namespace drux {
namespace {

TEST(AlignedAlloc, AlignedAndWritableForManySizes) {
  const size_t before = AlignedLiveBlocks();
  const size_t sizes[] = {0, 1, 3, 15, 16, 17, 31, 32, 33, 1000, 4096 * 4 * 4, 1 << 20};
  std::vector<void*> blocks;
  for (size_t s : sizes) {
    void* p = AlignedAllocate(s);
    ASSERT_NE(p, nullptr) << s;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << s;
    std::memset(p, 0xab, s);  // the whole requested size is usable (checked by sanitizers)
    blocks.push_back(p);
  }
  EXPECT_EQ(AlignedLiveBlocks(), before + blocks.size());
  for (void* p : blocks) AlignedFree(p);
  EXPECT_EQ(AlignedLiveBlocks(), before);
}

TEST(AlignedAlloc, UnknownAndNullPointersAreIgnored) {
  const size_t before = AlignedLiveBlocks();
  AlignedFree(nullptr);
  alignas(16) static char notOurs[64];
  AlignedFree(notOurs);
  int onStack = 0;
  AlignedFree(&onStack);
  void* p = AlignedAllocate(64);
  AlignedFree(static_cast<char*>(p) + 16);  // inside a block, but not a returned address
  EXPECT_EQ(AlignedLiveBlocks(), before + 1);
  AlignedFree(p);
  AlignedFree(p);  // a second free of the same address finds nothing and is ignored
  EXPECT_EQ(AlignedLiveBlocks(), before);
}

TEST(AlignedAlloc, TableGrowsAndEveryBlockStaysFreeable) {
  const size_t before = AlignedLiveBlocks();
  std::vector<void*> blocks;
  for (int i = 0; i < 5000; ++i) {
    void* p = AlignedAllocate(static_cast<size_t>(i % 97) * 8);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // Tag each block so that a mix-up of raw blocks would show.
    *static_cast<unsigned char*>(p) = static_cast<unsigned char>(i);
    blocks.push_back(p);
  }
  EXPECT_EQ(AlignedLiveBlocks(), before + 5000);
  // Starts at 1024 and only doubles: a power of two of at least 1024 holding all 5000.
  size_t capacity = AlignedTableCapacity();
  EXPECT_GE(capacity, 5000u);
  EXPECT_EQ(capacity & (capacity - 1), 0u);
  // Free every other block first (shuffles the probe chains), then the rest.
  for (size_t i = 0; i < blocks.size(); i += 2) {
    ASSERT_EQ(*static_cast<unsigned char*>(blocks[i]), static_cast<unsigned char>(i));
    AlignedFree(blocks[i]);
  }
  EXPECT_EQ(AlignedLiveBlocks(), before + 2500);
  for (size_t i = 1; i < blocks.size(); i += 2) {
    ASSERT_EQ(*static_cast<unsigned char*>(blocks[i]), static_cast<unsigned char>(i));
    AlignedFree(blocks[i]);
  }
  EXPECT_EQ(AlignedLiveBlocks(), before);
}

TEST(AlignedAlloc, MakeAlignedOwnsItsBlock) {
  const size_t before = AlignedLiveBlocks();
  {
    AlignedPtr<float> pixels = MakeAligned<float>(4 * 256 * 256);
    ASSERT_NE(pixels.get(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pixels.get()) % 16, 0u);
    pixels[4 * 256 * 256 - 1] = 1.0f;
    EXPECT_EQ(AlignedLiveBlocks(), before + 1);
  }
  EXPECT_EQ(AlignedLiveBlocks(), before);
}

TEST(AlignedAlloc, ImpossibleSizeReturnsNull) {
  EXPECT_EQ(AlignedAllocate(SIZE_MAX - 8), nullptr);
}

}  // namespace
}  // namespace drux
