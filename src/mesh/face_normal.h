// face_normal - the unit normal of one triangle, the one formula behind every face normal: the
// normals pass computes it over the faces, the subdivision's last level as it writes them.
//
// The operations and their order are those of KVector4::Length and Normalize on the cross
// product; results go to golden files bit for bit, so both callers share this code.
#pragma once

#include <cmath>

#include "foundation/math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace drux {

inline float Length3(float x, float y, float z) {
  return std::sqrt(x * x + y * y + z * z);
}

// (p1 - p0) x (p2 - p0) made unit length, (1, 0, 0) when it has none; its length (close to 1) in
// `length`, which the smoothing-angle test reads.
inline KVector4 UnitFaceNormal(const KVector4& p0, const KVector4& p1, const KVector4& p2,
                               float& length) {
  const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
  const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
  KVector4 n{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx, 0};
  const float l = Length3(n.x, n.y, n.z);
  if (!(l > 0.0f)) {
    n = {1, 0, 0, 0};  // a zero cross product has no direction
  } else {
    const float inv = 1.0f / l;
    n.x *= inv, n.y *= inv, n.z *= inv;
  }
  length = Length3(n.x, n.y, n.z);
  return n;
}

// UnitFaceNormal of four triangles (corners a[j], b[j], c[j]) side by side, one per SIMD lane:
// the same operations per lane in the same order (square root and division are exactly rounded
// in both forms), so the same bits. Normals to n[0..3], lengths to length[0..3].
inline void UnitFaceNormals4(const KVector4* const a[4], const KVector4* const b[4],
                             const KVector4* const c[4], KVector4* n, float* length) {
#if defined(__SSE2__)
  auto columns = [](const KVector4* const p[4], __m128& x, __m128& y, __m128& z) {
    __m128 r0 = _mm_loadu_ps(&p[0]->x), r1 = _mm_loadu_ps(&p[1]->x);
    __m128 r2 = _mm_loadu_ps(&p[2]->x), r3 = _mm_loadu_ps(&p[3]->x);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    x = r0, y = r1, z = r2;
  };
  __m128 px, py, pz, qx, qy, qz, rx, ry, rz;
  columns(a, px, py, pz);
  columns(b, qx, qy, qz);
  columns(c, rx, ry, rz);
  const __m128 ax = _mm_sub_ps(qx, px), ay = _mm_sub_ps(qy, py), az = _mm_sub_ps(qz, pz);
  const __m128 bx = _mm_sub_ps(rx, px), by = _mm_sub_ps(ry, py), bz = _mm_sub_ps(rz, pz);
  __m128 nx = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
  __m128 ny = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
  __m128 nz = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
  auto length3 = [](__m128 x, __m128 y, __m128 z) {
    return _mm_sqrt_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
  };
  const __m128 l = length3(nx, ny, nz);
  const __m128 has = _mm_cmpgt_ps(l, _mm_setzero_ps());  // false for NaN, as !(l > 0)
  const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), l);
  auto pick = [&](__m128 scaled, __m128 none) {
    return _mm_or_ps(_mm_and_ps(has, scaled), _mm_andnot_ps(has, none));
  };
  nx = pick(_mm_mul_ps(nx, inv), _mm_set1_ps(1.0f));
  ny = pick(_mm_mul_ps(ny, inv), _mm_setzero_ps());
  nz = pick(_mm_mul_ps(nz, inv), _mm_setzero_ps());
  _mm_storeu_ps(length, length3(nx, ny, nz));
  __m128 nw = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(nx, ny, nz, nw);
  _mm_storeu_ps(&n[0].x, nx);
  _mm_storeu_ps(&n[1].x, ny);
  _mm_storeu_ps(&n[2].x, nz);
  _mm_storeu_ps(&n[3].x, nw);
#else
  for (int j = 0; j < 4; ++j) n[j] = UnitFaceNormal(*a[j], *b[j], *c[j], length[j]);
#endif
}

}  // namespace drux
