// bitmap_checks - the bitmap tests' pattern image and whole-bitmap checks.
#pragma once

#include <cstdint>
#include <cstring>

#include "bitmap/bitmap.h"

namespace drux::test {

// A side x side test image: channel values n / 15 from small integer patterns (the same image
// the known-answer script builds).
inline KBitmap PatternImage(int64_t side) {
  KBitmap b;
  b.allocate(side);
  for (int64_t y = 0; y < side; ++y)
    for (int64_t x = 0; x < side; ++x) {
      float* p = b.pixels + (y * side + x) * 4;
      const int64_t n[4] = {(x * 7 + y * 3) % 16, (x * 5 + y * 11) % 16, (x + y * y) % 16,
                            (x * y) % 16};
      for (int c = 0; c < 4; ++c) p[c] = static_cast<float>(n[c]) / 15.0f;
    }
  return b;
}

inline bool AllFinite(const KBitmap& b) {
  for (int64_t i = 0; i < b.floatCount; ++i)
    if (!(b.pixels[i] == b.pixels[i]) || b.pixels[i] - b.pixels[i] != 0.0f) return false;
  return true;
}

inline bool SameBytes(const KBitmap& a, const KBitmap& b) {
  return a.side == b.side &&
         (a.side == 0 ||
          std::memcmp(a.pixels, b.pixels, static_cast<size_t>(a.floatCount) * 4) == 0);
}

}  // namespace drux::test
