// sampling - bilinear reads of a bitmap at a float position, shared by the distortion filters.
//
// Sample positions are pixel corners: cx = roundUp(fx), the columns cx - 1 and cx with fraction
// u = fx - (cx - 1), likewise for rows; weights (1-u)(1-v), u(1-v), (1-u)v, uv summed in that
// order. The four channels go through one SSE register: every lane does the scalar operations.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "bitmap/bitmap.h"
#include "foundation/math.h"

namespace drux {

// Index into [0, side): positive remainder (wrap) or limited to the edges.
inline int64_t WrapIndex(int64_t v, int64_t side) {
  int64_t r = v % side;
  return r < 0 ? r + side : r;
}
inline int64_t EdgeIndex(int64_t v, int64_t side) {
  return v < 0 ? 0 : (v >= side ? side - 1 : v);
}

// roundUp(x) = nearbyint(x + 0.5): the same rounding of the same sum, done by adding and
// removing 1.5 * 2^23 (which leaves no fraction bits) instead of a library call; exact while
// |x + 0.5| < 2^22, beyond that the library call.
inline float RoundUpFast(float x) {
  const float v = x + 0.5f;
  if (!(v > -4194304.0f && v < 4194304.0f)) return roundUp(x);
  return (v + 12582912.0f) - 12582912.0f;
}

// Wrapping for power-of-two sides is a mask (two's complement gives the positive remainder).
inline int64_t WrapFast(int64_t v, int64_t side) {
  return (side & (side - 1)) == 0 ? (v & (side - 1)) : WrapIndex(v, side);
}

inline __m128 SampleBilinear(const float* src, int64_t side, float fx, float fy, bool wrap) {
  const float cxf = RoundUpFast(fx), cyf = RoundUpFast(fy);
  const float u = fx - (cxf - 1.0f), v = fy - (cyf - 1.0f);
  const bool small = cxf > -4194304.0f && cxf < 4194304.0f && cyf > -4194304.0f && cyf < 4194304.0f;
  const int64_t cx = small ? static_cast<int64_t>(cxf) : TruncToInt64(cxf);
  const int64_t cy = small ? static_cast<int64_t>(cyf) : TruncToInt64(cyf);
  int64_t x0, x1, y0, y1;
  if (wrap) {
    x0 = WrapFast(cx - 1, side), x1 = WrapFast(cx, side);
    y0 = WrapFast(cy - 1, side), y1 = WrapFast(cy, side);
  } else {
    x0 = EdgeIndex(cx - 1, side), x1 = EdgeIndex(cx, side);
    y0 = EdgeIndex(cy - 1, side), y1 = EdgeIndex(cy, side);
  }
  const float* r0 = src + y0 * side * 4;
  const float* r1 = src + y1 * side * 4;
  __m128 s = _mm_mul_ps(_mm_set1_ps((1.0f - u) * (1.0f - v)), _mm_loadu_ps(r0 + x0 * 4));
  s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(u * (1.0f - v)), _mm_loadu_ps(r0 + x1 * 4)));
  s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps((1.0f - u) * v), _mm_loadu_ps(r1 + x0 * 4)));
  s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(u * v), _mm_loadu_ps(r1 + x1 * 4)));
  return s;
}

}  // namespace drux
