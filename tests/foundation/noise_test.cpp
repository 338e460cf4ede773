// KNoiseTable: RANMAR seeded (1802, 9373). Known answers from tests/kat/foundation_kat.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "foundation/noise.h"

namespace drux {
namespace {

// Expected table value at one index, compared exactly.
struct EntryCase {
  size_t index;
  float value;
};

const EntryCase kEntries[] = {
    {0, -0.7672178745269775f},      {1, 0.9296935796737671f},     {2, 0.76594078540802f},
    {3, -0.15902626514434814f},     {4, -0.008287310600280762f},  {96, -0.9556335210800171f},
    {97, 0.9402509927749634f},      {1000, -0.9072215557098389f}, {65536, -0.5907572507858276f},
    {262143, -0.3099120855331421f},
};

TEST(KNoiseTable, KnownEntries) {
  const float* t = KNoiseTable::ensureFilled();
  for (const EntryCase& c : kEntries) EXPECT_EQ(t[c.index], c.value) << "entry " << c.index;
}

// The bounds are half-open: every entry is at least -1 and below 1. The extremes and the sum over
// all entries pin the whole table without listing it.
TEST(KNoiseTable, EveryEntryInRangeAndTableWholeMatchesScript) {
  const float* t = KNoiseTable::ensureFilled();
  float lo = 1.0f, hi = -1.0f;
  double sum = 0.0;
  for (size_t i = 0; i < KNoiseTable::kSize; ++i) {
    ASSERT_GE(t[i], -1.0f) << i;
    ASSERT_LT(t[i], 1.0f) << i;
    lo = t[i] < lo ? t[i] : lo;
    hi = t[i] > hi ? t[i] : hi;
    sum += t[i];
  }
  EXPECT_EQ(lo, -0.9999994039535522f);
  EXPECT_EQ(hi, 0.9999934434890747f);
  // Every entry is a multiple of 2^-23, so the double sum is exact in any order.
  EXPECT_EQ(sum, 383.80799555778503);
}

// A second call neither moves nor refills the table: the same pointer comes back and the first
// entry keeps its value.
TEST(KNoiseTable, FilledOnceThenStable) {
  const float* a = KNoiseTable::ensureFilled();
  float first = a[0];
  const float* b = KNoiseTable::ensureFilled();
  EXPECT_EQ(a, b);
  EXPECT_EQ(b[0], first);
}

}  // namespace
}  // namespace drux
