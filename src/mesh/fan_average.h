// fan_average - the corner averaging of normals.cpp for four vertices at once, one per SIMD lane.
//
// Every corner value is the value of its face plus, in the order of the vertex's face list, the
// values of the other faces around the vertex whose normals lie within the smoothing angle,
// divided by their count. Vertices with the same number of faces around them (six almost
// everywhere on a subdivided surface) run side by side: lane q holds vertex q's faces, and each
// lane does the scalar loop's operations in the scalar loop's order, so the results are the same
// bits. A face that fails the test adds -0, which changes no sum. Without SSE2 the caller's scalar
// loop does all the work (Handles says so).
#pragma once

#include <cstdint>

#include "foundation/math.h"
#include "mesh/angle_test.h"
#include "mesh/object.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace drux {

// The arrays one averaging pass works on; value is normal when the normals themselves are
// averaged.
struct KFanArrays {
  const KVector4* normal;
  const float* len;
  const KVector4* value;
  KVector4* average;  // three per face: the result for each corner
  // When not null, each vertex's normal goes here too: the normalised sum of the normals of its
  // faces (zero, then each face added in the list's order), as KObject::RecomputeNormals says.
  KVertex* vertices;
};

class KFanAverage {
 public:
  // Whether Average4<D> runs here: SSE2, and the test decided by one comparison in double.
  static bool Handles(const KAngleTest& test) {
#if defined(__SSE2__)
    return test.Exact();
#else
    (void)test;
    return false;
#endif
  }

#if defined(__SSE2__)
  // Four vertices, each with the D faces list[q][0..D-1] around it; the vertex is corner
  // corner[q][i] of face list[q][i].
  template <int D>
  static void Average4(const KAngleTest& test, const KFanArrays& a, const int32_t vertex[4],
                       const int32_t* const list[4], const uint8_t* const corner[4]) {
    static_assert(D >= 2 && D <= 8);
    __m128 nx[D], ny[D], nz[D], len[D];
    __m128i face[D];
    for (int i = 0; i < D; ++i) {
      const int32_t f0 = list[0][i], f1 = list[1][i], f2 = list[2][i], f3 = list[3][i];
      face[i] = _mm_setr_epi32(f0, f1, f2, f3);
      len[i] = _mm_setr_ps(a.len[f0], a.len[f1], a.len[f2], a.len[f3]);
      Transpose(a.normal, f0, f1, f2, f3, nx[i], ny[i], nz[i]);
    }
    // Usually every pair of faces around every one of the four vertices is within the angle:
    // then no mask needs keeping.
    __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int i = 0; i < D; ++i)
      for (int j = i + 1; j < D; ++j)
        all = _mm_and_ps(all, Pass(test, nx, ny, nz, len, face, i, j));
    if (a.vertices != nullptr) VertexNormals<D>(a.vertices, vertex, nx, ny, nz);
    if (_mm_movemask_ps(all) == 0xf)
      Sums<D, true>(test, a, list, corner, nx, ny, nz, len, face);
    else
      Sums<D, false>(test, a, list, corner, nx, ny, nz, len, face);
  }

 private:
  template <int D>
  static void VertexNormals(KVertex* vertices, const int32_t vertex[4], const __m128 (&nx)[D],
                            const __m128 (&ny)[D], const __m128 (&nz)[D]) {
    __m128 x = _mm_setzero_ps(), y = x, z = x, w = x;
    for (int i = 0; i < D; ++i)
      x = _mm_add_ps(x, nx[i]), y = _mm_add_ps(y, ny[i]), z = _mm_add_ps(z, nz[i]);
    // Length3 = sqrt(x x + y y + z z); a zero length leaves the sum as it is.
    const __m128 l =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    const __m128 scale = _mm_cmpgt_ps(l, _mm_setzero_ps());
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), l);
    x = _mm_or_ps(_mm_and_ps(scale, _mm_mul_ps(x, inv)), _mm_andnot_ps(scale, x));
    y = _mm_or_ps(_mm_and_ps(scale, _mm_mul_ps(y, inv)), _mm_andnot_ps(scale, y));
    z = _mm_or_ps(_mm_and_ps(scale, _mm_mul_ps(z, inv)), _mm_andnot_ps(scale, z));
    _MM_TRANSPOSE4_PS(x, y, z, w);
    _mm_storeu_ps(&vertices[vertex[0]].normal.x, x);
    _mm_storeu_ps(&vertices[vertex[1]].normal.x, y);
    _mm_storeu_ps(&vertices[vertex[2]].normal.x, z);
    _mm_storeu_ps(&vertices[vertex[3]].normal.x, w);
  }

  // Lanes where faces i and j pass: a.Dot(b) and |a| |b| in float (products commute, so either
  // order of a pair gives the same bits), compared in double as KAngleTest::WithinExact does. A
  // face listed twice (at a vertex it repeats) never counts against itself.
  template <int D>
  static __m128 Pass(const KAngleTest& test, const __m128 (&nx)[D], const __m128 (&ny)[D],
                     const __m128 (&nz)[D], const __m128 (&len)[D], const __m128i (&face)[D], int i,
                     int j) {
    const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx[i], nx[j]), _mm_mul_ps(ny[i], ny[j])),
                                  _mm_mul_ps(nz[i], nz[j]));
    const __m128 lengths = _mm_mul_ps(len[i], len[j]);
    const __m128d edge = _mm_set1_pd(test.Edge());
    const __m128d dLo = _mm_cvtps_pd(dot), dHi = _mm_cvtps_pd(_mm_movehl_ps(dot, dot));
    const __m128d rLo = _mm_mul_pd(edge, _mm_cvtps_pd(lengths));
    const __m128d rHi = _mm_mul_pd(edge, _mm_cvtps_pd(_mm_movehl_ps(lengths, lengths)));
    const bool included = test.EdgeIncluded();
    const __m128d lo = included ? _mm_cmpge_pd(dLo, rLo) : _mm_cmpgt_pd(dLo, rLo);
    const __m128d hi = included ? _mm_cmpge_pd(dHi, rHi) : _mm_cmpgt_pd(dHi, rHi);
    const __m128 p = _mm_shuffle_ps(_mm_castpd_ps(lo), _mm_castpd_ps(hi), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(face[i], face[j])), p);
  }

  // Each face's sum over the vertex's list, divided by the count, stored to its corner. With
  // kEvery every pair passed; otherwise a face that did not pass adds -0 (m ? v : -0, as
  // (m & (v ^ -0)) ^ -0), which changes no sum.
  template <int D, bool kEvery>
  static void Sums(const KAngleTest& test, const KFanArrays& a, const int32_t* const list[4],
                   const uint8_t* const corner[4], const __m128 (&nx)[D], const __m128 (&ny)[D],
                   const __m128 (&nz)[D], const __m128 (&len)[D], const __m128i (&face)[D]) {
    __m128 vx[D], vy[D], vz[D];
    for (int i = 0; i < D; ++i) {
      if (a.value == a.normal) {
        vx[i] = nx[i], vy[i] = ny[i], vz[i] = nz[i];
      } else {
        Transpose(a.value, list[0][i], list[1][i], list[2][i], list[3][i], vx[i], vy[i], vz[i]);
      }
    }
    const __m128 negativeZero = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1.0f);
    for (int i = 0; i < D; ++i) {
      __m128 sx = vx[i], sy = vy[i], sz = vz[i], count = one;
      for (int j = 0; j < D; ++j) {
        if (j == i) continue;
        if constexpr (kEvery) {
          sx = _mm_add_ps(sx, vx[j]), sy = _mm_add_ps(sy, vy[j]), sz = _mm_add_ps(sz, vz[j]);
          count = _mm_add_ps(count, one);
        } else {
          const __m128 m = Pass(test, nx, ny, nz, len, face, i < j ? i : j, i < j ? j : i);
          sx = _mm_add_ps(sx,
                          _mm_xor_ps(_mm_and_ps(m, _mm_xor_ps(vx[j], negativeZero)), negativeZero));
          sy = _mm_add_ps(sy,
                          _mm_xor_ps(_mm_and_ps(m, _mm_xor_ps(vy[j], negativeZero)), negativeZero));
          sz = _mm_add_ps(sz,
                          _mm_xor_ps(_mm_and_ps(m, _mm_xor_ps(vz[j], negativeZero)), negativeZero));
          count = _mm_add_ps(count, _mm_and_ps(m, one));
        }
      }
      __m128 mx = _mm_div_ps(sx, count), my = _mm_div_ps(sy, count), mz = _mm_div_ps(sz, count);
      __m128 mw = _mm_setzero_ps();
      _MM_TRANSPOSE4_PS(mx, my, mz, mw);
      const __m128 mean[4] = {mx, my, mz, mw};
      for (int q = 0; q < 4; ++q)
        _mm_storeu_ps(&a.average[static_cast<size_t>(list[q][i]) * 3 + corner[q][i]].x, mean[q]);
    }
  }

  // x, y and z of four face vectors, one face per lane.
  static void Transpose(const KVector4* v, int32_t f0, int32_t f1, int32_t f2, int32_t f3,
                        __m128& x, __m128& y, __m128& z) {
    __m128 r0 = _mm_loadu_ps(&v[f0].x), r1 = _mm_loadu_ps(&v[f1].x);
    __m128 r2 = _mm_loadu_ps(&v[f2].x), r3 = _mm_loadu_ps(&v[f3].x);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    x = r0, y = r1, z = r2;
  }
#endif
};

}  // namespace drux
