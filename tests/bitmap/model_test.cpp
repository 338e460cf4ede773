// KBitmap: place, resizeTo, block reuse, colours, and the common-size rule through real
// operators of the engine.
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

#include "bitmap/bitmap.h"
#include "common/op_harness.h"
#include "engine/operator.h"

namespace drux::test {
namespace {

// Every channel of pixel k holds k + 1 (i / 4 groups a pixel's four floats). Each pixel is
// distinct and nonzero, so a 0 in a destination marks a cleared pixel.
KBitmap Numbered(int64_t side) {
  KBitmap b;
  b.allocate(side);
  for (int64_t i = 0; i < b.floatCount; ++i) b.pixels[i] = static_cast<float>(i / 4 + 1);
  return b;
}

TEST(BitmapModel, PlaceIsNotCutOnTheLeftAndClearsTheRest) {
  KBitmap src = Numbered(16), dst;
  dst.allocate(16);
  // Placed 5 columns to the left. The check expects row 3's first 11 columns (16 - 5) to equal the
  // source's at the same columns, and the last five to be 0.
  dst.place(src.pixels, 16, -5, 0, 16, 16, false);
  for (int64_t x = 0; x < 16; ++x)
    EXPECT_EQ(dst.pixels[(3 * 16 + x) * 4], x < 11 ? src.pixels[(3 * 16 + x) * 4] : 0.0f) << x;
  // Nothing of this rectangle overlaps the destination, yet every float ends up 0: place clears
  // what it does not cover.
  dst.place(src.pixels, 16, 20, 20, 8, 8, true);  // entirely outside
  for (int64_t i = 0; i < dst.floatCount; ++i) ASSERT_EQ(dst.pixels[i], 0.0f);
}

TEST(BitmapModel, BilinearPlaceSamplesPixelCorners) {
  KBitmap src;
  src.allocate(2);
  const float v[4] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) {
    const float rgba[4] = {v[i], v[i], v[i], v[i]};
    fillPixels(src.pixels + i * 4, rgba, 1);
  }
  KBitmap dst;
  dst.allocate(4);
  dst.place(src.pixels, 2, 0, 0, 4, 4, true);
  // The 2x2 source with pixel values 1..4 is stretched to 4x4. The expectation at (1, 1) is (1 + 2
  // + 3 + 4) / 4 = 2.5.
  EXPECT_FLOAT_EQ(dst.pixels[(1 * 4 + 1) * 4], 2.5f);  // the average of the four
  EXPECT_FLOAT_EQ(dst.pixels[0], 1.0f);
}

TEST(BitmapModel, ResizeDoublesByNearestNeighbour) {
  KBitmap b = Numbered(4);
  KBitmap copy = Numbered(4);
  b.resizeTo(8);
  ASSERT_EQ(b.side, 8);
  for (int64_t y = 0; y < 8; ++y)
    for (int64_t x = 0; x < 8; ++x)
      EXPECT_EQ(b.pixels[(y * 8 + x) * 4], copy.pixels[((y / 2) * 4 + x / 2) * 4]);
  // Resizing to the side it already has must keep the same block.
  float* before = b.pixels;
  b.resizeTo(8);
  EXPECT_EQ(b.pixels, before);
}

TEST(BitmapModel, ReleasedBlocksAreReusedForTheSameSize) {
  // Starts from an empty cache so that the counts 1 and 0 below refer only to this test's block.
  DropCachedPixelBlocks();
  KBitmap a;
  a.allocate(64);
  float* block = a.pixels;
  a.release();
  EXPECT_EQ(CachedPixelBlocks(), 1u);
  KBitmap b;
  b.allocate(64);
  EXPECT_EQ(b.pixels, block);
  EXPECT_EQ(CachedPixelBlocks(), 0u);
  // A negative side fails and leaves b with side 0, even though b held a 64 block just before.
  EXPECT_FALSE(b.allocate(-3));
  EXPECT_EQ(b.side, 0);
}

TEST(BitmapModel, ColourParameterBytes) {
  // ARGB bytes: red FF gives 1 and alpha 0x80 gives 128 / 255 ≈ 0.50196.
  KVector4 c = ColorParam(0x80FF0000u);
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_EQ(c.y, 0.0f);
  EXPECT_NEAR(c.w, 0.50196f, 1e-5f);
}

int64_t SideOf(const KOperator& op) {
  // -1 stands for an operator with no output yet.
  return op.output ? static_cast<KBitmap*>(op.output.get())->side : -1;
}

TEST(BitmapModel, InputsOfTwoSidesAreBroughtToTheLargerBeforeAFilterRuns) {
  Graph g;
  KOperator* small = g.Add("Fill");
  KOperator* large = g.Add("Checker");
  KOperator* mixer = g.Add("Mixer");
  SetInt(small, "Size", 4);  // 256
  mixer->Link(small);
  mixer->Link(large);
  mixer->EvaluateIfNeeded();
  EXPECT_EQ(SideOf(*mixer), 512);
  EXPECT_EQ(SideOf(*small), 512);  // the input's own output was rescaled
  // A single input is never rescaled.
  KOperator* fill = g.Add("Fill");
  // A lone Fill of Size 2 feeds Blur, and the Blur output is expected at side 64, with no
  // common-size rescale.
  KOperator* blur = g.Add("Blur");
  SetInt(fill, "Size", 2);
  blur->Link(fill);
  blur->EvaluateIfNeeded();
  EXPECT_EQ(SideOf(*blur), 64);
}

}  // namespace
}  // namespace drux::test
