// noise - KNoiseTable: 2^18 values 2u - 1 from RANMAR (Marsaglia and Zaman) seeded (1802, 9373).
//
// RANMAR's values are multiples of 2^-24 in [0, 1), so every step below is exact in single
// precision and the table is the same on every platform.
#include "foundation/noise.h"

namespace drux {

namespace {

class KRanmar {
 public:
  KRanmar(int ij, int kl) {
    int i = (ij / 177) % 177 + 2;
    int j = ij % 177 + 2;
    int k = (kl / 169) % 178 + 1;
    int l = kl % 169;
    for (int ii = 1; ii <= 97; ++ii) {
      float s = 0.0f;
      float t = 0.5f;
      for (int jj = 0; jj < 24; ++jj) {
        int m = ((i * j % 179) * k) % 179;
        i = j;
        j = k;
        k = m;
        l = (53 * l + 1) % 169;
        if ((l * m) % 64 >= 32) s += t;
        t *= 0.5f;
      }
      u_[ii] = s;
    }
  }

  float Next() {
    float uni = u_[i97_] - u_[j97_];
    if (uni < 0.0f) uni += 1.0f;
    u_[i97_] = uni;
    if (--i97_ == 0) i97_ = 97;
    if (--j97_ == 0) j97_ = 97;
    c_ -= kCd;
    if (c_ < 0.0f) c_ += kCm;
    uni -= c_;
    if (uni < 0.0f) uni += 1.0f;
    return uni;
  }

 private:
  static constexpr float kCd = 7654321.0f / 16777216.0f;
  static constexpr float kCm = 16777213.0f / 16777216.0f;
  float u_[98] = {};  // 1-based, as the lag indices count down from 97 and 33
  float c_ = 362436.0f / 16777216.0f;
  int i97_ = 97;
  int j97_ = 33;
};

float gTable[KNoiseTable::kSize];

bool Fill() {
  KRanmar gen(1802, 9373);
  for (size_t n = 0; n < KNoiseTable::kSize; ++n) gTable[n] = 2.0f * gen.Next() - 1.0f;
  return true;
}

}  // namespace

const float* KNoiseTable::ensureFilled() {
  // A function-local static: filled exactly once, and later calls cost one flag test.
  static const bool filled = Fill();
  (void)filled;
  return gTable;
}

}  // namespace drux
