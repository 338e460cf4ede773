// KRandom: MT19937 with the 1998 seeding. Known answers from tests/kat/foundation_kat.py, an
// independent Python version written from the algorithm's description.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/random.h"

namespace drux {
namespace {

// One seed with the seven draws expected from it.
struct DrawCase {
  uint32_t seed;
  // Draws 0, 1, 2, 623, 624 (first of the second regeneration), 1247, 1248.
  uint32_t draws[7];
};

const DrawCase kDrawCases[] = {
    {0u, {477480905u, 3667282373u, 2229421029u, 899856095u, 1355199074u, 4217746537u, 451286093u}},
    {1u, {3556162021u, 4012392791u, 221657543u, 2524562135u, 2383753642u, 232418228u, 1157195907u}},
    {12345u,
     {3490534064u, 556046109u, 1094189687u, 2500937302u, 2358663961u, 2165214818u, 1727692423u}},
    {0xffffffffu,
     {1255396560u, 1275255859u, 2016717621u, 2964406229u, 4183942541u, 714864897u, 4145657775u}},
};

// Every value from draw 0 to draw 1248 is taken in order, so the listed positions are reached in
// sequence, across both refills of the state.
TEST(KRandom, KnownDraws) {
  const int positions[7] = {0, 1, 2, 623, 624, 1247, 1248};
  for (const DrawCase& c : kDrawCases) {
    KRandom r(c.seed);
    std::vector<uint32_t> drawn;
    for (int i = 0; i <= 1248; ++i) drawn.push_back(r.next());
    for (int k = 0; k < 7; ++k)
      EXPECT_EQ(drawn[positions[k]], c.draws[k]) << "seed " << c.seed << " draw " << positions[k];
  }
}

// Reseeding with 0 restarts from the first draw of seed 0, and the default constructor gives that
// same first value.
TEST(KRandom, EqualSeedsGiveEqualSequencesAndReseedRestarts) {
  KRandom a(77), b(77);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(a.next(), b.next());
  a.Seed(0);
  EXPECT_EQ(a.next(), 477480905u);
  KRandom dflt;
  EXPECT_EQ(dflt.next(), 477480905u);
}

// UnitFromWord maps 0 to 0.0 and the top word to exactly 1.0, a closed interval; seed 0's first
// word, 477480905, over 4294967295 gives 0.11117. nextUnitFloat is that double rounded to a float.
TEST(KRandom, NextUnitMapsTheWholeRange) {
  EXPECT_EQ(KRandom::UnitFromWord(0u), 0.0);
  EXPECT_EQ(KRandom::UnitFromWord(0xffffffffu), 1.0);
  KRandom r(0);
  EXPECT_DOUBLE_EQ(r.nextUnit(), 0.11117218646946647);
  EXPECT_DOUBLE_EQ(r.nextUnit(), 0.8538557155648842);
  KRandom f(0);
  EXPECT_EQ(f.nextUnitFloat(), static_cast<float>(0.11117218646946647));
}

// The exact first three results and the extremes over 100000 draws tie nextAround to the script's
// sequence, while the range check holds it within 0.25 of its centre.
TEST(KRandom, NextAroundKnownValuesAndRange) {
  KRandom r(0);
  const float expected[] = {0.3624110519886017f, 0.502933144569397f, 0.4584418833255768f};
  for (float e : expected) EXPECT_EQ(r.nextAround(0.5f), e);
  // (u1 - 0.5)(u2 - 0.5) lies in [-0.25, 0.25] for any two draws in [0, 1].
  KRandom s(0);
  float lo = 1.0f, hi = 0.0f;
  for (int i = 0; i < 100000; ++i) {
    float v = s.nextAround(0.5f);
    ASSERT_GE(v, 0.25f);
    ASSERT_LE(v, 0.75f);
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  // Extremes of the same 100000 draws in the script.
  EXPECT_EQ(lo, 0.2512882947921753f);
  EXPECT_EQ(hi, 0.7493472695350647f);
}

}  // namespace
}  // namespace drux
