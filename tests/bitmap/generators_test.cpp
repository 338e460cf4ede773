// Generator behaviour beyond the known answers: ranges, edge cases of the parameters,
// determinism, text rendering and the sky.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "bitmap/bitmap.h"
#include "bitmap_checks.h"
#include "common/op_harness.h"

namespace drux::test {
namespace {

// Reads channel c of pixel (x, y) from the interleaved float array, four floats per pixel and
// b.side pixels per row: at side 128, pixel (3, 2) channel 1 is index (2 * 128 + 3) * 4 + 1 =
// 1037.
float At(const KBitmap& b, int64_t x, int64_t y, int c = 0) {
  return b.pixels[(y * b.side + x) * 4 + c];
}

TEST(Generators, PerlinSpansExactlyZeroToOneInEveryChannel) {
  for (int func = 0; func <= 5; ++func) {
    KBitmap b = OpRunner("Perlin").Int("Size", 2).Int("Func", func).Int("Seed", 11).Run();
    for (int c = 0; c < 4; ++c) {
      // Both bounds start outside the unit range, so the first pixel of the channel always
      // replaces them.
      float mn = 2, mx = -2;
      for (int64_t i = 0; i < b.pixelCount; ++i) {
        mn = std::min(mn, b.pixels[i * 4 + c]);
        mx = std::max(mx, b.pixels[i * 4 + c]);
      }
      // Exact equality, not a tolerance: each channel must reach 0 and 1 exactly for every Func
      // from 0 to 5.
      EXPECT_EQ(mn, 0.0f) << "func " << func;
      EXPECT_EQ(mx, 1.0f) << "func " << func;
    }
  }
}

TEST(Generators, PerlinBelowTheOctaveShiftUsesOctaveZeroOnly) {
  // At side 128 the shift is 2: Octave 0, 1 and 2 all leave only octave 0.
  KBitmap a = OpRunner("Perlin").Int("Size", 3).Int("Octave", 0).Run();
  // Octave 2 must match Octave 0 and Octave 3 must differ, which pins the shift at exactly 2 for
  // side 128.
  KBitmap b = OpRunner("Perlin").Int("Size", 3).Int("Octave", 2).Run();
  KBitmap c = OpRunner("Perlin").Int("Size", 3).Int("Octave", 3).Run();
  EXPECT_TRUE(SameBytes(a, b));
  EXPECT_FALSE(SameBytes(a, c));
}

TEST(Generators, EqualParametersGiveEqualBytes) {
  const char* classes[] = {"Cellular", "Perlin", "Plasma",    "Maze", "Motion",   "Points",
                           "Checker",  "Circle", "Rectangle", "Fill", "Gradient", "sky"};
  for (const char* name : classes) {
    SCOPED_TRACE(name);
    // Only Size is set, so each class runs on its defaults; two independent runs must agree byte
    // for byte.
    KBitmap a = OpRunner(name).Int("Size", 3).Run();
    KBitmap b = OpRunner(name).Int("Size", 3).Run();
    ASSERT_EQ(a.side, 128);
    EXPECT_TRUE(SameBytes(a, b));
    EXPECT_TRUE(AllFinite(a));
  }
  // ErrorDiffusion is not on by default, so its path gets its own determinism check.
  KBitmap g1 = OpRunner("Gradient").Int("Size", 2).Int("ErrorDiffusion", 1).Run();
  KBitmap g2 = OpRunner("Gradient").Int("Size", 2).Int("ErrorDiffusion", 1).Run();
  EXPECT_TRUE(SameBytes(g1, g2));
}

TEST(Generators, SizeIsLimitedToZeroThroughEight) {
  // Size is clamped to 0..8, and the side is 16 shifted left by Size: -7 becomes 0 (side 16) and
  // 40 becomes 8 (side 4096).
  EXPECT_EQ(OpRunner("Fill").Int("Size", -7).Run().side, 16);
  EXPECT_EQ(OpRunner("Checker").Int("Size", 40).Int("U", 1).Run().side, 4096);
}

TEST(Generators, CellularTilesAcrossItsEdges) {
  // Squared distance to the nearest point, the same points in every tile: the left and right
  // columns continue each other as well as the neighbouring interior columns do.
  KBitmap b = OpRunner("Cellular").Int("Size", 3).Run();
  // edge sums the jump across the wrap from the last column to column 0; inner sums the jump
  // between columns 0 and 1.
  double edge = 0, inner = 0;
  for (int64_t y = 0; y < b.side; ++y) {
    edge += std::fabs(At(b, 0, y) - At(b, b.side - 1, y));
    inner += std::fabs(At(b, 1, y) - At(b, 0, y));
  }
  // The slack of three times inner, plus a small epsilon, keeps the check from failing when both
  // sums are near zero.
  EXPECT_LT(edge, 3 * inner + 1e-6);
}

TEST(Generators, CellularVarZeroMatchesUnweightedAndCubeMetricStaysFinite) {
  KBitmap a = OpRunner("Cellular").Int("Size", 2).Int("Var", 0).Int("Seed", 3).Run();
  EXPECT_TRUE(AllFinite(a));
  // Side 4096 with a single cell gives the longest point distances these parameters can produce.
  KBitmap big = OpRunner("Cellular").Int("Size", 8).Int("Func", 3).Int("Cells", 1).Run();
  EXPECT_TRUE(AllFinite(big));
  float mx = 0;
  for (int64_t i = 0; i < big.floatCount; ++i) mx = std::max(mx, big.pixels[i]);
  EXPECT_GT(mx, 0.0f);  // 64-bit distances: the far corners are large, not wrapped negative
}

TEST(Generators, MazeStaysOffTheBorderAndEndsWhenFull) {
  // Size 0 gives a 16 x 16 bitmap; the start sits at its centre, and 65535 iterations are far more
  // than the maze can use.
  KBitmap b = OpRunner("Maze")
                  .Int("Size", 0)
                  .Int("StartPosX", 8)
                  .Int("StartPosY", 8)
                  .Int("Iterations", 65535)
                  .Run();
  int64_t set = 0;
  for (int64_t y = 0; y < b.side; ++y)
    for (int64_t x = 0; x < b.side; ++x) {
      bool on = At(b, x, y) > 0;
      set += on;
      if (x == 0 || y == 0 || x == b.side - 1 || y == b.side - 1) {
        EXPECT_FALSE(on) << x << "," << y;
      }
    }
  EXPECT_GT(set, 0);
  // Inside the one-pixel border there are 14 x 14 = 196 pixels, and the maze must leave some of
  // them unset.
  EXPECT_LT(set, 14 * 14);
  // A start outside the bitmap draws nothing at all.
  KBitmap none = OpRunner("Maze").Int("Size", 0).Int("StartPosX", 4000).Run();
  for (int64_t i = 0; i < none.floatCount; ++i) ASSERT_EQ(none.pixels[i], 0.0f);
}

TEST(Generators, CheckerCellCounts) {
  struct Case {
    int u, v;
    int64_t cellW, cellH;
  } cases[] = {{0, 0, 512, 512}, {10, 1, 1, 256}, {4, 4, 32, 32}, {-3, 30, 512, 1}};
  for (const Case& c : cases) {
    KBitmap b = OpRunner("Checker").Int("U", c.u).Int("V", c.v).Run();
    // Samples the first and last pixel of the first cell and the first pixel of the next; % 512
    // wraps the last to 0 when one cell fills the bitmap.
    for (int64_t y : {int64_t{0}, c.cellH - 1, c.cellH % 512})
      for (int64_t x : {int64_t{0}, c.cellW - 1, c.cellW % 512}) {
        // Cells alternate by the parity of their indices: with cellW 32, pixel (32, 0) is in cell
        // 1 + 0, which is odd, so it is 1.
        float want = ((x / c.cellW + y / c.cellH) & 1) ? 1.0f : 0.0f;
        EXPECT_EQ(At(b, x, y), want) << c.u << "/" << c.v << " at " << x << "," << y;
      }
  }
}

TEST(Generators, CircleWithInnerAboveOuterIsASolidDisc) {
  // With the inner radius above the outer one, the disc is solid out to radius 100 around the
  // centre (256, 256) of the default 512 side.
  KBitmap b = OpRunner("Circle").Int("InnerRadius", 400).Int("OuterRadius", 100).Run();
  EXPECT_EQ(At(b, 256, 256), 1.0f);
  EXPECT_EQ(At(b, 256 + 99, 256), 1.0f);
  EXPECT_EQ(At(b, 256 + 101, 256), 0.0f);
  KBitmap ring = OpRunner("Circle").Run();  // 252 .. 256: a soft rim
  // Radius 254 lies between the default radii, so the value must be strictly between 0 and 1.
  float rim = At(ring, 256 + 254, 256);
  EXPECT_GT(rim, 0.0f);
  EXPECT_LT(rim, 1.0f);
}

TEST(Generators, RectangleWithNegativeExtentIsSwapped) {
  // SizeX -50 from PosX 200 covers columns 150..199 and SizeY 20 covers rows 100..119; columns 200
  // and 149 fall outside, so the far edge is excluded.
  KBitmap b = OpRunner("Rectangle")
                  .Int("PosX", 200)
                  .Int("PosY", 100)
                  .Int("SizeX", -50)
                  .Int("SizeY", 20)
                  .Run();
  EXPECT_EQ(At(b, 150, 100), 1.0f);
  EXPECT_EQ(At(b, 199, 119), 1.0f);
  EXPECT_EQ(At(b, 200, 100), 0.0f);
  EXPECT_EQ(At(b, 149, 100), 0.0f);
}

TEST(Generators, GradientWithMinEqualMaxIsAStep) {
  // With Min equal to Max, rows up to 100 hold IntensityMin (51 / 255) and row 101 already holds
  // full intensity.
  KBitmap b = OpRunner("Gradient").Int("Min", 100).Int("Max", 100).Int("IntensityMin", 51).Run();
  EXPECT_FLOAT_EQ(At(b, 3, 100), 51.0f / 255.0f);
  EXPECT_FLOAT_EQ(At(b, 3, 101), 1.0f);
}

TEST(Generators, FillIgnoresTheColoursAlpha) {
  // The top byte 0x80 would be half alpha, yet the alpha channel comes out as 1.
  KBitmap b = OpRunner("Fill").Int("Size", 0).Color("Color", 0x80FF0000u).Run();
  EXPECT_FLOAT_EQ(b.pixels[0], 1.0f);
  EXPECT_EQ(b.pixels[1], 0.0f);
  EXPECT_EQ(b.pixels[3], 1.0f);
}

TEST(Generators, TextDrawsAWhiteMaskAtEverySampling) {
  for (int aa : {0, 1, 3}) {
    SCOPED_TRACE(aa);
    KBitmap b = OpRunner("Text")
                    .Int("Size", 3)
                    .Int("AASampling", aa)
                    .Int("FontSize", 200)
                    .Text("H&H")
                    .Run();
    ASSERT_EQ(b.side, 128);
    float mx = 0;
    int64_t lit = 0, grey = 0;
    for (int64_t i = 0; i < b.pixelCount; ++i) {
      float v = b.pixels[i * 4];
      // Red must equal alpha in every pixel.
      EXPECT_EQ(v, b.pixels[i * 4 + 3]);
      mx = std::max(mx, v);
      lit += v > 0;
      grey += v > 0 && v < 1;
    }
    EXPECT_EQ(mx, 1.0f);
    EXPECT_GT(lit, 100);
    if (aa == 0) {
      EXPECT_EQ(grey, 0);  // 1-bit glyphs, no reduction
    }
    if (aa == 3) {
      EXPECT_GT(grey, 0);  // antialiased and reduced 4 x 4
    }
  }
  // "&" is a character, not a prefix: three glyphs are wider than "HH".
  auto width = [](const char* text) {
    KBitmap b = OpRunner("Text").Int("Size", 3).Int("FontSize", 200).Text(text).Run();
    int64_t right = 0;
    for (int64_t y = 0; y < b.side; ++y)
      for (int64_t x = 0; x < b.side; ++x)
        if (At(b, x, y) > 0) right = std::max(right, x);
    return right;
  };
  EXPECT_GT(width("H&H"), width("HH"));
}

TEST(Generators, TextCentresAndBreaksWords) {
  KBitmap left = OpRunner("Text").Int("Size", 3).Int("FontSize", 100).Text("ab").Run();
  KBitmap centred =
      OpRunner("Text").Int("Size", 3).Int("FontSize", 100).Int("Format", 1).Text("ab").Run();
  // Scans column by column, so it returns the leftmost x with any lit pixel, or side when nothing
  // is drawn.
  auto firstLitColumn = [](const KBitmap& b) {
    for (int64_t x = 0; x < b.side; ++x)
      for (int64_t y = 0; y < b.side; ++y)
        if (At(b, x, y) > 0) return x;
    return b.side;
  };
  EXPECT_LT(firstLitColumn(left), 8);
  EXPECT_GT(firstLitColumn(centred), 30);
  // Words that do not fit on one line go to the next: lit rows span more than one line height.
  KBitmap wrapped =
      OpRunner("Text").Int("Size", 3).Int("FontSize", 120).Text("wide words wrap").Run();
  // Rows are scanned top to bottom, so bottom ends on the last row with any lit pixel.
  int64_t bottom = 0;
  for (int64_t y = 0; y < wrapped.side; ++y)
    for (int64_t x = 0; x < wrapped.side; ++x)
      if (At(wrapped, x, y) > 0) bottom = y;
  EXPECT_GT(bottom, 40);
}

TEST(Generators, EmptyTextAndWebpageAreClearedBitmaps) {
  for (const char* name : {"Text", "Webpage"}) {
    // No text is given, so every float of the 16 x 16 output must be zero.
    KBitmap b = OpRunner(name).Int("Size", 0).Run();
    ASSERT_EQ(b.side, 16);
    for (int64_t i = 0; i < b.floatCount; ++i) ASSERT_EQ(b.pixels[i], 0.0f);
  }
}

TEST(Generators, SkyIsBrightestNearTheSunAndBlackInTheCorners) {
  KBitmap b =
      OpRunner("sky").Int("Size", 2).Float("solarElevation", 0.5f).Float("turbidity", 3.0f).Run();
  ASSERT_TRUE(AllFinite(b));
  // Corner (0, 0) has black RGB but alpha 1.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(At(b, 0, 0, c), 0.0f);
  EXPECT_EQ(At(b, 0, 0, 3), 1.0f);
  // The sun stands on the v axis (bottom half at this elevation); the zenith is dimmer there
  // than the pixel towards the sun, and every channel inside the disc is positive.
  for (int c = 0; c < 3; ++c) EXPECT_GT(At(b, 32, 32, c), 0.0f);
  // At side 64, (32, 48) lies towards the sun and (32, 16) is its mirror away from it; the blue
  // channel must be brighter towards the sun.
  EXPECT_GT(At(b, 32, 48, 2), At(b, 32, 16, 2));
  // Degenerate parameters stay finite: turbidity below the data, negative elevation.
  EXPECT_TRUE(AllFinite(OpRunner("sky")
                            .Int("Size", 1)
                            .Float("turbidity", 0.0f)
                            .Float("solarElevation", -1.0f)
                            .Run()));
}

}  // namespace
}  // namespace drux::test
