// random - KRandom: MT19937 with the 1998 seeding routine (Knuth's multiplier 69069).
//
// The seeding is the old sgenrand, not init_genrand: textures of stored projects were made with
// it. The generation and tempering are the standard MT19937.
#include "foundation/random.h"

namespace drux {

namespace {
constexpr int kN = 624;
constexpr int kM = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;
}  // namespace

void KRandom::Seed(uint32_t seed) {
  uint32_t s = seed;
  for (int i = 0; i < kN; ++i) {
    // Each word takes the high half of one LCG step and the high half of the next.
    word_[i] = s & 0xffff0000u;
    s = 69069u * s + 1u;
    word_[i] |= s >> 16;
    s = 69069u * s + 1u;
  }
  index_ = kN;
}

uint32_t KRandom::next() {
  if (index_ >= kN) {
    int k = 0;
    for (; k < kN - kM; ++k) {
      uint32_t y = (word_[k] & kUpperMask) | (word_[k + 1] & kLowerMask);
      word_[k] = word_[k + kM] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    for (; k < kN - 1; ++k) {
      uint32_t y = (word_[k] & kUpperMask) | (word_[k + 1] & kLowerMask);
      word_[k] = word_[k + (kM - kN)] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    uint32_t y = (word_[kN - 1] & kUpperMask) | (word_[0] & kLowerMask);
    word_[kN - 1] = word_[kM - 1] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    index_ = 0;
  }
  uint32_t y = word_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

float KRandom::nextAround(float x) {
  // Two statements: the draws must happen in this order, which one expression would not fix.
  float u1 = static_cast<float>(nextUnit());
  float u2 = static_cast<float>(nextUnit());
  return x + (u1 - x) * (u2 - x);
}

}  // namespace drux
