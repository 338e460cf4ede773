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

inline __m128 SampleBilinear(const float* src, int64_t side, float fx, float fy, bool wrap) {
  const float cxf = roundUp(fx), cyf = roundUp(fy);
  const float u = fx - (cxf - 1.0f), v = fy - (cyf - 1.0f);
  const int64_t cx = TruncToInt64(cxf), cy = TruncToInt64(cyf);
  int64_t x0, x1, y0, y1;
  if (wrap) {
    x0 = WrapIndex(cx - 1, side), x1 = WrapIndex(cx, side);
    y0 = WrapIndex(cy - 1, side), y1 = WrapIndex(cy, side);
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
