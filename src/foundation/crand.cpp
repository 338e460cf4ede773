// crand - see crand.h.
#include "foundation/crand.h"

namespace drux {

namespace {
uint32_t gState = 1;
}  // namespace

void CRandSeed(uint32_t seed) {
  gState = seed;
}

int CRand() {
  gState = gState * 214013u + 2531011u;
  return static_cast<int>((gState >> 16) & 0x7FFFu);
}

}  // namespace drux
