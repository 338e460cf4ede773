// Colour conversions: rgbToHsv, hsvToRgb (sector mod 6), ColorToRGBA, KVector4::SetColor.
// Known answers from tests/kat/foundation_kat.py (float32 step by step).
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/color.h"
#include "foundation/math.h"

namespace drux {
namespace {

// Holds three floats with neutral names, so one type carries r, g, b on one side of a conversion
// and h, s, v on the other.
struct Triple {
  float a, b, c;
};
// Expected values are compared with exact float equality, so each output is the precise
// single-precision result written to full digits, not a rounded decimal.
struct ConvCase {
  Triple in, out;
};

// Worked row: for (0.2, 0.4, 0.6) blue is the maximum, so v is 0.6, s is (0.6 - 0.2) / 0.6, about
// two thirds, and h is 60 * (4 + (0.2 - 0.4) / 0.4) = 210. The black and grey rows pin hue and
// saturation to 0 when the components have no spread.
const ConvCase kRgbToHsv[] = {
    {{1, 0, 0}, {0, 1, 1}},
    {{0, 1, 0}, {120, 1, 1}},
    {{0, 0, 1}, {240, 1, 1}},
    {{1, 0, 1}, {300, 1, 1}},
    {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
    {{0, 0, 0}, {0, 0, 0}},
    {{0.2f, 0.4f, 0.6f}, {210, 0.6666666865348816f, 0.6000000238418579f}},
    {{0.9f, 0.1f, 0.3f}, {345, 0.8888888359069824f, 0.8999999761581421f}},
    {{1, 1, 0}, {60, 1, 1}},
    {{0.3f, 0.8f, 0.8f}, {180, 0.625f, 0.800000011920929f}},
};

// Worked row: (30, 0.25, 0.5) gives chroma 0.5 * 0.25 = 0.125, a middle component 0.125 * 0.5 =
// 0.0625 and an offset 0.5 - 0.125 = 0.375, hence r 0.5, g 0.4375, b 0.375. The 720 and -60 rows
// show the hue wrapping in both directions.
const ConvCase kHsvToRgb[] = {
    {{0, 1, 1}, {1, 0, 0}},
    {{60, 1, 1}, {1, 1, 0}},
    {{120, 1, 1}, {0, 1, 0}},
    {{180, 1, 1}, {0, 1, 1}},
    {{240, 1, 1}, {0, 0, 1}},
    {{300, 1, 1}, {1, 0, 1}},
    {{360, 1, 1}, {1, 0, 0}},  // a whole turn is red again (sector 6 mod 6 = 0)
    {{720, 1, 1}, {1, 0, 0}},
    {{-60, 1, 1}, {1, 0, 1}},
    {{210, 0.5f, 0.8f}, {0.4000000059604645f, 0.6000000238418579f, 0.800000011920929f}},
    {{30, 0.25f, 0.5f}, {0.5f, 0.4375f, 0.375f}},
    {{90, 0, 0.7f}, {0.699999988079071f, 0.699999988079071f, 0.699999988079071f}},
};

TEST(Color, RgbToHsvTable) {
  for (const ConvCase& c : kRgbToHsv) {
    KHsv h = rgbToHsv(c.in.a, c.in.b, c.in.c);
    EXPECT_EQ(h.h, c.out.a) << c.in.a << "," << c.in.b << "," << c.in.c;
    EXPECT_EQ(h.s, c.out.b) << c.in.a << "," << c.in.b << "," << c.in.c;
    EXPECT_EQ(h.v, c.out.c) << c.in.a << "," << c.in.b << "," << c.in.c;
  }
}

TEST(Color, HsvToRgbTable) {
  for (const ConvCase& c : kHsvToRgb) {
    KRgb r = hsvToRgb(c.in.a, c.in.b, c.in.c);
    EXPECT_EQ(r.r, c.out.a) << c.in.a << "," << c.in.b << "," << c.in.c;
    EXPECT_EQ(r.g, c.out.b) << c.in.a << "," << c.in.b << "," << c.in.c;
    EXPECT_EQ(r.b, c.out.c) << c.in.a << "," << c.in.b << "," << c.in.c;
  }
}

TEST(Color, HsvToRgbSurvivesHugeAndNonFiniteHue) {
  const float hues[] = {1e30f, -1e30f, 3.0e9f, -3.0e9f, INFINITY, -INFINITY, NAN};
  for (float h : hues) {
    KRgb r = hsvToRgb(h, 1, 1);  // no crash, no undefined conversion; value unspecified
    (void)r;
  }
  // A multiple of 360 well past the int range still lands on red.
  KRgb r = hsvToRgb(360.0f * 16777216.0f, 1, 1);
  // 360 * 2^24 is exact as a float but lies beyond the int range; being a whole number of turns,
  // it must still give pure red.
  EXPECT_EQ(r.r, 1.0f);
  EXPECT_EQ(r.g, 0.0f);
  EXPECT_EQ(r.b, 0.0f);
}

// The packed word holds alpha in the top byte, then red, green and blue: the row 0x80ff8001 gives
// x = 1 from 0xff, z = 1/255 from 0x01 and w = 128/255 from the top 0x80.
struct PackedCase {
  uint32_t argb;
  float rgba[4];
};

// byte / 255 in single precision: a full byte is exactly 1.
const PackedCase kColorToRGBA[] = {
    {0xff000000u, {0, 0, 0, 1.0f}},
    {0x80ff8001u, {1.0f, 0.501960813999176f, 0.003921568859368563f, 0.501960813999176f}},
    {0x12345678u,
     {0.20392157137393951f, 0.33725491166114807f, 0.47058823704719543f, 0.07058823853731155f}},
    {0xffffffffu, {1.0f, 1.0f, 1.0f, 1.0f}},
};

TEST(Color, ColorToRGBATable) {
  for (const PackedCase& c : kColorToRGBA) {
    KVector4 v = ColorToRGBA(c.argb);
    EXPECT_EQ(v.x, c.rgba[0]) << std::hex << c.argb;
    EXPECT_EQ(v.y, c.rgba[1]) << std::hex << c.argb;
    EXPECT_EQ(v.z, c.rgba[2]) << std::hex << c.argb;
    EXPECT_EQ(v.w, c.rgba[3]) << std::hex << c.argb;
  }
}

// SetColor multiplies in single precision and leaves w alone.
const PackedCase kSetColor[] = {
    {0x80ff8001u, {1.0f, 0.501960813999176f, 0.003921568859368563f, 7.0f}},
    {0x12345678u, {0.2039215862751007f, 0.33725491166114807f, 0.4705882668495178f, 7.0f}},
};

// w starts at 7 so the check can see that SetColor leaves it untouched. The 0x12345678 row differs
// from the ColorToRGBA table in the last bit of x and z, so the two tables cannot share expected
// values.
TEST(Color, SetColorTable) {
  for (const PackedCase& c : kSetColor) {
    KVector4 v{0, 0, 0, 7.0f};
    v.SetColor(c.argb);
    EXPECT_EQ(v.x, c.rgba[0]) << std::hex << c.argb;
    EXPECT_EQ(v.y, c.rgba[1]) << std::hex << c.argb;
    EXPECT_EQ(v.z, c.rgba[2]) << std::hex << c.argb;
    EXPECT_EQ(v.w, c.rgba[3]) << std::hex << c.argb;
  }
}

}  // namespace
}  // namespace drux
