// random - KRandom, MT19937 with the 1998 seeding routine (Knuth's 69069 multiplier).
//
// Not the 2002 init_genrand: stored projects' textures were generated with this seeding, so it
// must stay. Each operator with a Seed parameter makes its own instance per execution.
#pragma once

#include <cstdint>

namespace drux {

class KRandom {
 public:
  explicit KRandom(uint32_t seed = 0) { Seed(seed); }
  void Seed(uint32_t seed);
  uint32_t next();
  double nextUnit() { return UnitFromWord(next()); }  // both 0 and 1 can occur
  // The mapping nextUnit applies to a draw: word / (2^32 - 1) in double precision.
  static double UnitFromWord(uint32_t word) { return static_cast<double>(word) / 4294967295.0; }
  float nextUnitFloat() { return static_cast<float>(nextUnit()); }
  float nextAround(float x);  // x + (u1 - x)(u2 - x)

 private:
  uint32_t word_[624];
  int index_ = 624;
};

}  // namespace drux
