// Filter behaviour: identities, Blur against a naive convolution, the listed edge cases and
// degenerate parameters that must stay finite.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/bitmap.h"
#include "bitmap_checks.h"
#include "common/op_harness.h"

namespace drux::test {
namespace {

// Reads channel c of pixel (x, y) from the interleaved four floats per pixel.
float At(const KBitmap& b, int64_t x, int64_t y, int c = 0) {
  return b.pixels[(y * b.side + x) * 4 + c];
}

// Gives the largest absolute difference over the shared floats. A side mismatch is recorded as a
// failure, but the shorter length is still compared.
float MaxDiff(const KBitmap& a, const KBitmap& b) {
  EXPECT_EQ(a.side, b.side);
  float d = 0;
  for (int64_t i = 0; i < std::min(a.floatCount, b.floatCount); ++i)
    d = std::max(d, std::fabs(a.pixels[i] - b.pixels[i]));
  return d;
}

// Each case runs an operator whose parameters should leave the pattern image as it was, within the
// tolerance beside it.
TEST(Filters, IdentityParametersReturnTheInput) {
  KBitmap in = PatternImage(32);
  struct Case {
    const char* name;
    std::function<KBitmap()> run;
    float tolerance;  // 0: byte for byte
  } cases[] = {
      // The running sum adds the entering pixel before subtracting the leaving one, so even a
      // window of one pixel drifts by a few ulps along a row.
      {"Blur 0/0 Mul 32", [&] { return OpRunner("Blur").Int("X", 0).Int("Y", 0).Run({&in}); },
       4e-6f},
      {"Blur 0/0 Iterations 4",
       [&] { return OpRunner("Blur").Int("X", 0).Int("Y", 0).Int("Iterations", 4).Run({&in}); },
       8e-6f},
      // k (v - 0.5) + 0.5 rounds below 0.25 by at most half an ulp of 0.5
      {"Brightness / Contrast 127/50/1",
       [&] { return OpRunner("Brightness / Contrast").Run({&in}); }, 3e-8f},
      {"Zoom / Rotate defaults", [&] { return OpRunner("Zoom / Rotate").Run({&in}); }, 0},
      {"Zoom / Rotate defaults, edges",
       [&] { return OpRunner("Zoom / Rotate").Int("Boundary", 1).Run({&in}); }, 0},
      {"Mixer with one input", [&] { return OpRunner("Mixer").Int("Type", 3).Run({&in}); }, 0},
      {"Hue 0 / Saturation 127",
       [&] { return OpRunner("Hue / Saturation").Int("Hue", 0).Run({&in}); }, 1e-6f},
      {"Twirl Angle 0", [&] { return OpRunner("Twirl").Int("Angle", 0).Run({&in}); }, 0},
      {"Resize/Place same size",
       [&] {
         return OpRunner("Resize/Place")
             .Int("Size", 1)
             .Int("SizeX", 512)
             .Int("SizeY", 512)
             .Run({&in});
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KBitmap out = c.run();
    // A tolerance of 0 demands identical bytes and side; otherwise only the largest float
    // difference is bounded.
    if (c.tolerance == 0)
      EXPECT_TRUE(SameBytes(out, in));
    else
      EXPECT_LE(MaxDiff(out, in), c.tolerance);
  }
}

// The box blur written the slow way: every output pixel sums its window directly.
KBitmap NaiveBlur(const KBitmap& in, int rx, int ry, float gain, int iterations, bool clamp) {
  const int64_t n = in.side;
  // Clamping repeats the edge pixel; the wrap formula maps -1 to n - 1 and n to 0.
  auto idx = [&](int64_t v) {
    return clamp ? std::clamp<int64_t>(v, 0, n - 1) : ((v % n) + n) % n;
  };
  // The sums are done in double, so the reference carries less rounding than the operator; the
  // 2e-5 bound in the test absorbs the operator's float drift.
  std::vector<double> cur(in.pixels, in.pixels + in.floatCount), tmp(cur.size());
  // Each iteration runs a horizontal pass into tmp and then a vertical pass back into cur. Each
  // pass multiplies by gain and divides by the window width 2r + 1.
  for (int it = 0; it < iterations; ++it) {
    for (int64_t y = 0; y < n; ++y)
      for (int64_t x = 0; x < n; ++x)
        for (int c = 0; c < 4; ++c) {
          double s = 0;
          for (int64_t k = -rx; k <= rx; ++k) s += cur[(y * n + idx(x + k)) * 4 + c];
          // For example, rx = 3 with gain 1.25 sums seven pixels, times 1.25, divided by 7.
          tmp[(y * n + x) * 4 + c] = gain * s / (2 * rx + 1);
        }
    for (int64_t y = 0; y < n; ++y)
      for (int64_t x = 0; x < n; ++x)
        for (int c = 0; c < 4; ++c) {
          double s = 0;
          for (int64_t k = -ry; k <= ry; ++k) s += tmp[(idx(y + k) * n + x) * 4 + c];
          cur[(y * n + x) * 4 + c] = gain * s / (2 * ry + 1);
        }
  }
  KBitmap out;
  out.allocate(n);
  for (int64_t i = 0; i < out.floatCount; ++i) out.pixels[i] = static_cast<float>(cur[i]);
  return out;
}

TEST(Filters, BlurMatchesANaiveBoxConvolution) {
  KBitmap in = PatternImage(64);  // resolution scale 8: X = 24 is a radius of 3 pixels
  for (int boundary = 0; boundary <= 1; ++boundary)
    for (int iterations = 1; iterations <= 4; ++iterations)
      for (auto [x, y] : {std::pair{24, 8}, std::pair{0, 40}, std::pair{600, 16}}) {
        SCOPED_TRACE(testing::Message() << "boundary " << boundary << " it " << iterations << " X "
                                        << x << " Y " << y);
        KBitmap got = OpRunner("Blur")
                          .Int("X", x)
                          .Int("Y", y)
                          .Int("Mul", 40)
                          .Int("Iterations", iterations)
                          .Int("Boundary", boundary)
                          .Run({&in});
        // The radii are X / 8 and Y / 8: X 600 gives 75 pixels, wider than the 64-pixel image, so
        // the wrapped window visits columns more than once. Mul 40 becomes a gain of 40 / 32 =
        // 1.25 per pass, which makes Mul 32 the unit gain.
        KBitmap want = NaiveBlur(in, x / 8, y / 8, 40.0f / 32.0f, iterations, boundary == 1);
        EXPECT_LE(MaxDiff(got, want), 2e-5f);
      }
}

TEST(Filters, BlurGainAndBoundaries) {
  KBitmap in = PatternImage(32);
  // Mul 64 is a gain of 2 in each of the two passes, so the expected result is 2 * 2 = 4 times the
  // input.
  KBitmap four = OpRunner("Blur").Int("X", 0).Int("Y", 0).Int("Mul", 64).Run({&in});
  for (int64_t i = 0; i < in.floatCount; ++i)
    ASSERT_NEAR(four.pixels[i], in.pixels[i] * 4.0f, 1e-5f);
  // A bright left column: wrapping spreads it onto the right edge, clamping does not.
  KBitmap edge;
  edge.allocate(32);
  edge.clear();
  // row(y) points at a row's first float, so four floats fill pixel 0 in every channel.
  for (int64_t y = 0; y < 32; ++y) std::fill_n(edge.row(y), 4, 1.0f);
  KBitmap wrap = OpRunner("Blur").Int("X", 48).Int("Y", 0).Run({&edge});
  KBitmap clamp = OpRunner("Blur").Int("X", 48).Int("Y", 0).Int("Boundary", 1).Run({&edge});
  // With wrapping, the window of column 31 reaches across the edge to the bright column 0; with
  // clamping it only repeats the dark column 31.
  EXPECT_GT(At(wrap, 31, 5), 0.0f);
  EXPECT_EQ(At(clamp, 31, 5), 0.0f);
}

TEST(Filters, DegenerateParametersStayFinite) {
  KBitmap in = PatternImage(32);
  KBitmap black;
  black.allocate(32);
  black.clear();
  struct Case {
    const char* name;
    std::function<KBitmap()> run;
  } cases[] = {
      {"Twirl Scale 0", [&] { return OpRunner("Twirl").Int("Scale", 0).Run({&in}); }},
      {"Bump Force 0", [&] { return OpRunner("Bump").Int("Force", 0).Run({&in}); }},
      {"Posterize Level 0", [&] { return OpRunner("Posterize").Int("Level", 0).Run({&in}); }},
      {"Colorize Weight 255", [&] { return OpRunner("Colorize").Int("Weight", 255).Run({&in}); }},
      {"Colorize Weight 0", [&] { return OpRunner("Colorize").Int("Weight", 0).Run({&in}); }},
      {"Tone Map black", [&] { return OpRunner("Tone Map").Run({&black}); }},
      {"Brightness / Contrast Gamma 0",
       [&] { return OpRunner("Brightness / Contrast").Float("Gamma", 0).Run({&in}); }},
      {"Blur huge radius",
       [&] { return OpRunner("Blur").Int("X", 1 << 30).Int("Y", -5).Run({&in}); }},
      {"Displacement huge shift",
       [&] { return OpRunner("Displacement").Int("ShiftX", 1 << 30).Run({&in}); }},
      {"Zoom / Rotate huge zoom",
       [&] { return OpRunner("Zoom / Rotate").Int("ZoomX", 1 << 30).Run({&in}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KBitmap out = c.run();
    EXPECT_EQ(out.side, 32);
    EXPECT_TRUE(AllFinite(out));
  }
  // Scale 0 makes the squared radius 0, so Twirl must return the input byte for byte, as
  // ReferenceTwirl does.
  EXPECT_TRUE(SameBytes(OpRunner("Twirl").Int("Scale", 0).Run({&in}), in));
}

TEST(Filters, WithoutInputTheOutputStaysEmpty) {
  for (const char* name :
       {"Blur", "Brightness / Contrast", "Dithering", "Bump", "Clamp", "Colorize", "Color Var",
        "Diffusion", "Displacement", "Hue / Saturation", "Mixer", "Posterize", "Resize/Place",
        "Solarize", "Sphere Distort", "Tone Map", "To Normal Map", "Twirl", "Zoom / Rotate"}) {
    // No input gives an empty bitmap with side 0.
    EXPECT_EQ(OpRunner(name).Run().side, 0) << name;
  }
}

TEST(Filters, DitheringKeepsZeroAndMovesAtMostOneStep) {
  KBitmap in = PatternImage(32);
  // Pixel 0 is forced to zero to check that zero survives the dithering.
  in.pixels[0] = 0.0f;
  for (int algorithm = 0; algorithm <= 1; ++algorithm) {
    KBitmap out = OpRunner("Dithering").Int("BitDepth", 7).Int("Algorithm", algorithm).Run({&in});
    EXPECT_EQ(out.pixels[0], 0.0f);
    for (int64_t i = 0; i < out.pixelCount; ++i) {
      for (int c = 0; c < 3; ++c) {
        // The values are scaled to 0..255 units: BitDepth 7 leaves levels 2 apart, and each output
        // must be 0 or odd.
        float q = out.pixels[i * 4 + c] * 255.0f, v = in.pixels[i * 4 + c] * 255.0f;
        ASSERT_LE(std::fabs(q - v), 2.0f) << i;  // one level of 2 plus the carried error
        ASSERT_TRUE(q == 0.0f || (static_cast<int>(std::lround(q)) & 1)) << "low bit set";
      }
      ASSERT_EQ(out.pixels[i * 4 + 3], in.pixels[i * 4 + 3]);  // alpha untouched
    }
  }
}

TEST(Filters, ClampReplacesTheExtremesWithTheColour) {
  KBitmap in = PatternImage(16);
  // The test expects every pixel with luminance at 0 or 1 to end with channel 2 at 1 and alpha at
  // 0.
  KBitmap out = OpRunner("Clamp").Color("Color", 0xFF0000FFu).Run({&in});
  for (int64_t i = 0; i < in.pixelCount; ++i) {
    const float* s = in.pixels + i * 4;
    const float* d = out.pixels + i * 4;
    float l = Luminance(s);
    if (l > 0.0f && l < 1.0f) {
      EXPECT_EQ(d[3], s[3]);
    } else {
      EXPECT_EQ(d[2], 1.0f);
      EXPECT_EQ(d[3], 0.0f);
    }
  }
}

TEST(Filters, MixerTypes) {
  KBitmap a = PatternImage(16), b = PatternImage(16), c = PatternImage(16);
  // b is all 0.5 and c all 0.25. The Type 12 alpha expected below is a's alpha plus c (0.25) plus
  // b times c (0.125).
  for (int64_t i = 0; i < b.floatCount; ++i) b.pixels[i] = 0.5f, c.pixels[i] = 0.25f;
  KBitmap alpha = OpRunner("Mixer").Int("Type", 12).Run({&a, &b, &c});
  KBitmap low = OpRunner("Mixer").Int("Type", 6).Run({&a, &b});
  KBitmap sum = OpRunner("Mixer").Int("Type", 0).Run({&a, &b});
  for (int64_t i = 0; i < a.pixelCount; ++i) {
    EXPECT_FLOAT_EQ(alpha.pixels[i * 4 + 3], a.pixels[i * 4 + 3] + 0.25f + 0.125f);
    EXPECT_EQ(alpha.pixels[i * 4], a.pixels[i * 4]);
    EXPECT_EQ(low.pixels[i * 4 + 3], 0.0f);
    EXPECT_EQ(sum.pixels[i * 4 + 1], a.pixels[i * 4 + 1] + 0.5f);
  }
}

TEST(Filters, DiffusionLeavesTheFirstRowDarkExceptSeeds) {
  KBitmap in;
  in.allocate(32);
  in.clear();
  // Float offset 40 is pixel 10, since 40 / 4 = 10; offset 64 is pixel 16.
  std::fill_n(in.row(0) + 40, 4, 1.0f);  // a seed at (10, 0)
  std::fill_n(in.row(5) + 64, 4, 1.0f);  // and at (16, 5)
  KBitmap out = OpRunner("Diffusion").Run({&in});
  // Row 0 keeps only its own seed, and the seed at row 5 lights row 6 but not row 4.
  for (int64_t x = 0; x < 32; ++x) EXPECT_EQ(At(out, x, 0), x == 10 ? 1.0f : 0.0f);
  EXPECT_GT(At(out, 16, 6), 0.0f);  // light flows downwards from the seed
  EXPECT_EQ(At(out, 16, 4), 0.0f);
}

TEST(Filters, ToNormalMapOfAFlatFieldPointsUp) {
  // A Fill with no slope must give a normal of 0.5 in channel 0 and 1 in channel 2.
  KBitmap in = OpRunner("Fill").Int("Size", 0).Run();
  KBitmap n = OpRunner("To Normal Map").Run({&in});
  EXPECT_EQ(At(n, 3, 3, 0), 0.5f);
  EXPECT_EQ(At(n, 3, 3, 2), 1.0f);
}

TEST(Filters, ZoomXTwoHundredShowsHalfTheWidth) {
  KBitmap in = PatternImage(32);
  KBitmap out =
      OpRunner("Zoom / Rotate").Int("ZoomX", 200).Int("AnchorX", 0).Int("AnchorY", 0).Run({&in});
  // With ZoomX 200 anchored at the origin, output column x shows input column 2x, so 16 columns
  // cover the first half.
  for (int64_t x = 0; x < 16; ++x) EXPECT_EQ(At(out, x, 3, 1), At(in, 2 * x, 3, 1));
}

TEST(Filters, SphereDistortAndBumpAreDeterministic) {
  KBitmap in = PatternImage(32);
  for (int mapping : {0, 1}) {
    KBitmap a = OpRunner("Sphere Distort").Int("MappingType", mapping).Run({&in});
    KBitmap b = OpRunner("Sphere Distort").Int("MappingType", mapping).Run({&in});
    EXPECT_TRUE(SameBytes(a, b));
    EXPECT_TRUE(AllFinite(a));
  }
  // Lens: outside the unit disc the pixel is 0.
  EXPECT_EQ(At(OpRunner("Sphere Distort").Int("MappingType", 0).Run({&in}), 0, 0, 1), 0.0f);
  KBitmap bump = OpRunner("Bump").Run({&in});
  EXPECT_TRUE(AllFinite(bump));
}

}  // namespace
}  // namespace drux::test
