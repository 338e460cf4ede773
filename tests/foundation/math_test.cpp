// Vectors, KMatrix34 and the scalar helpers. Known answers from tests/kat/foundation_kat.py,
// an independent Python version written from the formulas (float32 step by step).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "foundation/math.h"

namespace drux {
namespace {

// [SECTION] Scalar helpers

struct RoundCase {
  // Expected results of roundUp, floorF and frac for one input x.
  float x, roundUp, floorF, frac;
};

// The roundUp column follows x + 0.5 formed in single precision and then rounded half to even:
// 8388609 + 0.5 has no float, so the sum itself becomes 8388610, and -8388609 + 0.5 becomes
// -8388608. frac is x minus its floor, so -2.25 gives 0.75.
const RoundCase kRoundCases[] = {
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.30000001192092896f, 1.0f, 0.0f, 0.30000001192092896f},
    {0.5f, 1.0f, 0.0f, 0.5f},
    {1.5f, 2.0f, 1.0f, 0.5f},  // 2.0 exactly: no tie
    {2.5f, 3.0f, 2.0f, 0.5f},
    {-0.5f, 0.0f, -1.0f, 0.5f},
    {-1.5f, -1.0f, -2.0f, 0.5f},
    {-2.25f, -2.0f, -3.0f, 0.75f},
    {2.0f, 2.0f, 2.0f, 0.0f},  // 2.5 ties to even 2
    {3.0f, 4.0f, 3.0f, 0.0f},  // 3.5 ties to even 4
    {0.4999999701976776f, 1.0f, 0.0f, 0.4999999701976776f},
    {8388609.0f, 8388610.0f, 8388609.0f, 0.0f},
    {-8388609.0f, -8388608.0f, -8388609.0f, 0.0f},
};

TEST(Scalar, RoundUpFloorFracTable) {
  for (const RoundCase& c : kRoundCases) {
    EXPECT_EQ(roundUp(c.x), c.roundUp) << c.x;
    EXPECT_EQ(floorF(c.x), c.floorF) << c.x;
    EXPECT_EQ(frac(c.x), c.frac) << c.x;
  }
}

// Two inputs and the power of two expected from them.
struct PowerCase {
  int64_t a, b, expected;
};

// The rows fit the smallest power of two not below the larger argument, and 0 when neither
// argument is positive, as with (-5, -7).
const PowerCase kPowerCases[] = {
    {0, 0, 0},
    {3, 1, 4},
    {4, 4, 4},
    {513, 2, 1024},
    {1, 0, 1},
    {-5, -7, 0},
    {2, 16383, 16384},
    {16385, 0, 32768},  // the logarithm form gave 16384 here
    {0, 16384, 16384},
    {int64_t{1} << 31, 0, int64_t{1} << 31},
    {(int64_t{1} << 40) + 1, 7, int64_t{1} << 41},
};

TEST(Scalar, PowerOfTwoAtLeastTable) {
  for (const PowerCase& c : kPowerCases)
    EXPECT_EQ(powerOfTwoAtLeast(c.a, c.b), c.expected) << c.a << "," << c.b;
}

// For k = 1 the lower neighbour is 1, itself a power of two, so the answer is 1; for k = 0 the
// upper neighbour is 2. Upper neighbours stop at 2^61 because doubling 2^62 leaves the int64
// range.
TEST(Scalar, PowerOfTwoAtLeastEveryPowerAndNeighbour) {
  for (int k = 0; k <= 62; ++k) {
    int64_t p = int64_t{1} << k;
    EXPECT_EQ(powerOfTwoAtLeast(p, 0), p) << k;
    if (k >= 1) {
      EXPECT_EQ(powerOfTwoAtLeast(p - 1, 0), k == 1 ? 1 : p) << k;
    }
    if (k <= 61) {
      EXPECT_EQ(powerOfTwoAtLeast(p + 1, 0), k == 0 ? 2 : 2 * p) << k;
    }
  }
  EXPECT_EQ(powerOfTwoAtLeast(INT64_MAX, 0), int64_t{1} << 62);  // 2^63 does not fit
}

// bitmapSide doubles from 16 at step 0 to 4096 at step 8. Sides between powers of two are pinned
// as well: 300 and 700 both give a shift of 0, as 512 does.
TEST(Scalar, BitmapSideAndOctaveShift) {
  const int64_t sides[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
  for (int s = 0; s <= 8; ++s) EXPECT_EQ(bitmapSide(s), sides[s]) << s;
  const struct {
    int side, shift;
  } shifts[] = {{16, 5},  {256, 1},   {300, 0},   {512, 0},
                {700, 0}, {1024, -1}, {2048, -2}, {4096, -3}};
  for (const auto& c : shifts) EXPECT_EQ(octaveShift(c.side), c.shift) << c.side;
}

// Going from 2 to 6 a quarter of the way gives 3. logBase is checked with a tolerance because a
// quotient of two logarithms need not come out exact.
TEST(Scalar, LerpClampLog) {
  EXPECT_EQ(lerp(2.0f, 6.0f, 0.25f), 3.0f);
  EXPECT_EQ(clampInt(5, 0, 3), 3);
  EXPECT_EQ(clampInt(-5, 0, 3), 0);
  EXPECT_EQ(clampInt(2, 0, 3), 2);
  EXPECT_EQ(clampInt(2, 10, 3), 10);  // lo wins when the bounds cross
  EXPECT_NEAR(logBase(8.0f, 2.0f), 3.0f, 1e-6f);
  EXPECT_NEAR(logBase(1000.0f, 10.0f), 3.0f, 1e-6f);
}

struct DirectionCase {
  float azimuth, elevation, x, y, z;
};

// The rows fit z = cos(elevation), x = sin(elevation) cos(azimuth) and y = sin(elevation)
// sin(azimuth): for (200, 120), x = 0.866 * -0.940 = -0.814 and z = -0.5. The tiny -4.37e-08 terms
// are the single-precision cosine of 90 degrees, not zero.
const DirectionCase kDirections[] = {
    {0, 90, 1.0f, 0.0f, -4.371138828673793e-08f},
    {90, 90, -4.371138828673793e-08f, 1.0f, -4.371138828673793e-08f},
    {45, 30, 0.3535533845424652f, 0.3535533845424652f, 0.8660253882408142f},
    {200, 120, -0.813797652721405f, -0.29619812965393066f, -0.5000000596046448f},
};

TEST(Scalar, DirectionFromAngles) {
  // The platform's sinf/cosf and the way of normalising may differ from the script by an ulp.
  for (const DirectionCase& c : kDirections) {
    KVector4 d = directionFromAngles(c.azimuth, c.elevation);
    EXPECT_NEAR(d.x, c.x, 1e-6f) << c.azimuth << "," << c.elevation;
    EXPECT_NEAR(d.y, c.y, 1e-6f) << c.azimuth << "," << c.elevation;
    EXPECT_NEAR(d.z, c.z, 1e-6f) << c.azimuth << "," << c.elevation;
    // The result is a direction, so w is exactly 0.
    EXPECT_EQ(d.w, 0.0f);
  }
}

// [SECTION] Vectors

TEST(Vector, NormalizeWithFallback) {
  // A zero vector does not divide by zero: Normalize falls back to (1, 0, 0) and keeps w at 5.
  KVector4 zero{0, 0, 0, 5};
  zero.Normalize();
  EXPECT_EQ(zero, (KVector4{1, 0, 0, 5}));
  // This vector has length 5, so the components become 0.6 and 0.8.
  KVector4 v{3, 0, 4, 0};
  v.Normalize();
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  EXPECT_FLOAT_EQ(v.Length(), 1.0f);
  KVector4 u{0, 2, 0, 0};
  u.NormalizeUnchecked();
  EXPECT_EQ(u, (KVector4{0, 1, 0, 0}));
  // Normalized on a three-component vector takes the same fallback for zero.
  EXPECT_EQ((Normalized(KVector3{0, 0, 0})), (KVector3{1, 0, 0}));
  EXPECT_EQ((Normalized(KVector3{0, 0, -3})), (KVector3{0, 0, -1}));
}

TEST(Vector, Operations) {
  KVector4 a{1, 2, 3, 4}, b{2, 4, 8, 16};
  EXPECT_EQ(a + b, (KVector4{3, 6, 11, 20}));
  EXPECT_EQ(b - a, (KVector4{1, 2, 5, 12}));
  EXPECT_EQ(a * 2.0f, (KVector4{2, 4, 6, 8}));
  EXPECT_EQ(Mul(a, b), (KVector4{2, 8, 24, 64}));
  EXPECT_EQ(Reciprocal(b), (KVector4{0.5f, 0.25f, 0.125f, 0.0625f}));
  EXPECT_EQ(Lerp(a, b, 0.5f), (KVector4{1.5f, 3, 5.5f, 10}));
  // 1*2 + 2*4 + 3*8 = 34; including w would have given 98.
  EXPECT_EQ(a.Dot(b), 34.0f);  // w is not part of the dot product
  KVector4 s;
  s.Set(1, 2, 3);
  EXPECT_EQ(s, (KVector4{1, 2, 3, 0}));
  s.Set(1, 2, 3, 4);
  EXPECT_EQ(s, a);

  KVector3 x{1, 0, 0}, y{0, 1, 0};
  EXPECT_EQ(Cross(x, y), (KVector3{0, 0, 1}));
  EXPECT_EQ((Dot(KVector3{1, 2, 3}, KVector3{4, 5, 6})), 32.0f);
  // The square root of 4 + 9 + 36 is exactly 7, so an exact comparison holds.
  EXPECT_EQ((Length(KVector3{2, 3, 6})), 7.0f);
  EXPECT_EQ((KVector3{1, 2, 3} - KVector3{1, 1, 1}), (KVector3{0, 1, 2}));
  EXPECT_EQ((KVector3{1, 2, 3} + KVector3{1, 1, 1}) * 2.0f, (KVector3{4, 6, 8}));

  // A default box is inverted: min starts at the largest float and max at the most negative one.
  KBox box;
  EXPECT_EQ(box.min.x, FLT_MAX);
  EXPECT_EQ(box.max.z, -FLT_MAX);
}

// [SECTION] KMatrix34

struct RotationCase {
  // One rotation case: angle in degrees, axis x, y, z, and the twelve expected matrix elements.
  float degrees, x, y, z;
  float m[12];
};

const float kThird = 0.5773502588272095f;  // 1/sqrt(3) as a single
// Elements run as three columns of three and then the translation in m[9..11]; in the first row
// the x axis turns into (0, 1, 0), as a 90-degree turn about z should. The 123.5-degree turn about
// the diagonal cycles the same three values through the columns.
const RotationCase kRotations[] = {
    {90,
     0,
     0,
     1,
     {-4.371138828673793e-08f, 1, 0, -1, -4.371138828673793e-08f, 0, 0, 0, 0.9999999403953552f, 0,
      0, 0}},
    {30, 1, 0, 0, {1, 0, 0, 0, 0.8660253882408142f, 0.5f, 0, -0.5f, 0.8660253882408142f, 0, 0, 0}},
    {45,
     0,
     1,
     0,
     {0.7071067690849304f, 0, -0.7071067690849304f, 0, 1, 0, 0.7071067690849304f, 0,
      0.7071067690849304f, 0, 0, 0}},
    {123.5f,
     kThird,
     kThird,
     kThird,
     {-0.03462463617324829f, 0.9987565279006958f, 0.0358680784702301f, 0.0358680784702301f,
      -0.03462463617324829f, 0.9987565279006958f, 0.9987565279006958f, 0.0358680784702301f,
      -0.03462463617324829f, 0, 0, 0}},
};

// 2e-7 is under two float steps near 1, leaving room for the platform's sinf and cosf.
TEST(Matrix, RotationTable) {
  for (const RotationCase& c : kRotations) {
    KMatrix34 r = KMatrix34::Rotation(c.degrees, c.x, c.y, c.z);
    for (int i = 0; i < 12; ++i)
      EXPECT_NEAR(r.m[i], c.m[i], 2e-7f) << c.degrees << " element " << i;
  }
}

// The reference is a default-constructed matrix, so this relies on that being the identity.
void ExpectNearIdentity(const KMatrix34& m, float tolerance) {
  KMatrix34 id;
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(m.m[i], id.m[i], tolerance) << "element " << i;
}

// scaled has the unequal diagonal 2, 0.5, 4, so the last case needs a true inverse rather than a
// transpose; every case is checked in both multiplication orders.
TEST(Matrix, InverseTimesMatrixIsIdentity) {
  KMatrix34 scaled;
  scaled.m[0] = 2, scaled.m[4] = 0.5f, scaled.m[8] = 4;
  const KMatrix34 cases[] = {
      KMatrix34::Identity(),
      KMatrix34::Translation(3, -4, 5),
      Multiply(KMatrix34::Translation(1, 2, 3),
               KMatrix34::Rotation(123.5f, kThird, kThird, kThird)),
      Multiply(KMatrix34::Rotation(40, 0, 1, 0),
               Multiply(scaled, KMatrix34::Translation(-7, 0.25f, 9))),
  };
  for (const KMatrix34& m : cases) {
    ExpectNearIdentity(Multiply(m.Inverse(), m), 1e-5f);
    ExpectNearIdentity(Multiply(m, m.Inverse()), 1e-5f);
  }
  // A pure translation inverts to its exact negation, so this comparison is exact rather than
  // near.
  KMatrix34 t = KMatrix34::Translation(3, -4, 5).Inverse();
  EXPECT_EQ(t, KMatrix34::Translation(-3, 4, -5));
}

// Zeroing m[8] makes the matrix singular; Inverse then returns the identity instead of infinities
// or NaNs.
TEST(Matrix, SingularInverseIsIdentity) {
  KMatrix34 flat;
  flat.m[8] = 0;
  EXPECT_TRUE(flat.Inverse().IsIdentity());
}

TEST(Matrix, IdentityLerpAndGL) {
  EXPECT_TRUE(KMatrix34::Identity().IsIdentity());
  KMatrix34 nearly;
  nearly.m[4] = std::nextafter(1.0f, 2.0f);
  EXPECT_FALSE(nearly.IsIdentity());  // exact comparison
  EXPECT_FALSE(KMatrix34::Translation(0, 0, 1e-30f).IsIdentity());

  // Lerp works element by element: m[0] goes from 1 to 3 and halves to 2, and the translation (0,
  // 0, 0) to (2, 4, 8) halves to (1, 2, 4).
  KMatrix34 a = KMatrix34::Translation(0, 0, 0), b = KMatrix34::Translation(2, 4, 8);
  b.m[0] = 3;
  KMatrix34 half = KMatrix34::Lerp(a, b, 0.5f);
  EXPECT_EQ(half.m[0], 2.0f);
  EXPECT_EQ(half.m[9], 1.0f);
  EXPECT_EQ(half.m[11], 4.0f);

  // ToGL writes the twelve elements as four columns of a column-major 4x4, with 0 under each axis
  // column and 1 under the translation.
  KMatrix34 m;
  for (int i = 0; i < 12; ++i) m.m[i] = static_cast<float>(i + 1);
  float gl[16];
  m.ToGL(gl);
  const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(gl[i], expected[i]) << i;
}

// Multiply(T, R) applies the rotation first: (1, 0, 0) turns to (0, 1, 0) and then gains (1, 2,
// 3), giving (1, 3, 3).
TEST(Matrix, TransformPointAndVector) {
  KMatrix34 m = Multiply(KMatrix34::Translation(1, 2, 3), KMatrix34::Rotation(90, 0, 0, 1));
  KVector3 p = TransformPoint(m, {1, 0, 0});
  EXPECT_NEAR(p.x, 1.0f, 1e-6f);
  EXPECT_NEAR(p.y, 3.0f, 1e-6f);
  EXPECT_NEAR(p.z, 3.0f, 1e-6f);
  // TransformVector skips the translation, so only the quarter turn remains.
  KVector3 v = TransformVector(m, {1, 0, 0});
  EXPECT_NEAR(v.x, 0.0f, 1e-6f);
  EXPECT_NEAR(v.y, 1.0f, 1e-6f);
  EXPECT_NEAR(v.z, 0.0f, 1e-6f);
}

}  // namespace
}  // namespace drux
