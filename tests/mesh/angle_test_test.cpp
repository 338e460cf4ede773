// The smoothing-angle test without a division: it must decide exactly as acos of the rounded,
// clamped cosine does, above all for quotients a few float steps either side of the threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "mesh/angle_test.h"

namespace drux {
namespace {

// The decision as the corner averaging first made it: a float division, clamped, then acos.
bool Reference(float dot, float lengthProduct, float angle) {
  if (lengthProduct == 0.0f) return 0.0f <= angle;
  float c = dot / lengthProduct;
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  return std::acos(c) <= angle;
}

// a . b == dot exactly: the other products are zero.
bool Decide(const KAngleTest& t, float dot, float lengthProduct) {
  return t.Within(KVector4{dot, 0, 0, 0}, KVector4{1, 0, 0, 0}, lengthProduct);
}

TEST(AngleTest, AgreesWithTheDivisionNearAndFarFromTheThreshold) {
  const float kPi = 3.14159265f;
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), length(0.999f, 1.001f);
  for (const float angle : {0.0f, 1e-4f, 0.3f, 1.2199851f, 1.5707963f, 1.5707964f, 2.5f,
                            kPi - 1e-4f, kPi, 6.2831855f}) {
    const KAngleTest t(angle);
    int mismatches = 0, near = 0, passed = 0;
    for (int i = 0; i < 20000; ++i) {
      const float lp = i % 4 == 0 ? 1.0f : length(rng);
      // Half the quotients within a few float steps of cos(angle) * lp, half anywhere.
      float d = unit(rng) * lp;
      if (i % 2 == 0) {
        d = std::cos(angle) * lp;
        const int steps = static_cast<int>(rng() % 17) - 8;
        for (int s = 0; s < std::abs(steps); ++s) d = std::nextafter(d, steps > 0 ? 2.0f : -2.0f);
        ++near;
      }
      const bool expected = Reference(d, lp, angle);
      passed += expected ? 1 : 0;
      mismatches += Decide(t, d, lp) != expected ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0) << "angle " << angle;
    EXPECT_GT(near, 0);
    if (angle > 0.0f && angle < kPi) {
      EXPECT_GT(passed, 0) << angle;  // both answers occur: the sweep straddles the threshold
      EXPECT_LT(passed, 20000) << angle;
    }
  }
}

TEST(AngleTest, ZeroInfiniteAndUndefinedInputsDecideAsTheDivision) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    float dot, lengthProduct;
  };
  const Case cases[] = {{0.5f, 0.0f},  {0.5f, inf},  {inf, 1.0f},   {-inf, 1.0f},  {nan, 1.0f},
                        {0.5f, nan},   {inf, inf},   {1.0f, tiny},  {-1.0f, tiny}, {tiny, 1.0f},
                        {-tiny, 1.0f}, {0.0f, 1.0f}, {-0.0f, 1.0f}, {2.0f, 1.0f},  {-2.0f, 1.0f}};
  for (const float angle : {-1.0f, 0.0f, 0.3f, 1.5707964f, 3.14159265f, 4.0f}) {
    const KAngleTest t(angle);
    for (const Case& c : cases)
      EXPECT_EQ(Decide(t, c.dot, c.lengthProduct), Reference(c.dot, c.lengthProduct, angle))
          << "angle " << angle << " dot " << c.dot << " lengths " << c.lengthProduct;
  }
}

}  // namespace
}  // namespace drux
