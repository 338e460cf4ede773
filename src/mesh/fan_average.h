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
  const int32_t* corner;  // three per face
  KVector4* average;      // three per face: the result for each corner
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
  // Vertices vertex[0..3], each with the D faces list[q][0..D-1] around it.
  template <int D>
  static void Average4(const KAngleTest& test, const KFanArrays& a, const int32_t* const list[4],
                       const int32_t vertex[4]) {
    static_assert(D >= 2 && D <= 8);
    __m128 nx[D], ny[D], nz[D], vx[D], vy[D], vz[D], len[D];
    __m128i face[D];
    for (int i = 0; i < D; ++i) {
      const int32_t f0 = list[0][i], f1 = list[1][i], f2 = list[2][i], f3 = list[3][i];
      face[i] = _mm_setr_epi32(f0, f1, f2, f3);
      len[i] = _mm_setr_ps(a.len[f0], a.len[f1], a.len[f2], a.len[f3]);
      Transpose(a.normal, f0, f1, f2, f3, nx[i], ny[i], nz[i]);
      if (a.value == a.normal)
        vx[i] = nx[i], vy[i] = ny[i], vz[i] = nz[i];
      else
        Transpose(a.value, f0, f1, f2, f3, vx[i], vy[i], vz[i]);
    }

    // Pair tests: a.Dot(b) and |a| |b| in float (products commute, so either order of a pair
    // gives the same bits), compared in double as KAngleTest::WithinExact does.
    const __m128d edge = _mm_set1_pd(test.Edge());
    const bool included = test.EdgeIncluded();
    __m128 pass[D][D];
    __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int i = 0; i < D; ++i) {
      pass[i][i] = _mm_setzero_ps();
      for (int j = i + 1; j < D; ++j) {
        const __m128 dot =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx[i], nx[j]), _mm_mul_ps(ny[i], ny[j])),
                       _mm_mul_ps(nz[i], nz[j]));
        const __m128 lengths = _mm_mul_ps(len[i], len[j]);
        const __m128d dLo = _mm_cvtps_pd(dot), dHi = _mm_cvtps_pd(_mm_movehl_ps(dot, dot));
        const __m128d rLo = _mm_mul_pd(edge, _mm_cvtps_pd(lengths));
        const __m128d rHi = _mm_mul_pd(edge, _mm_cvtps_pd(_mm_movehl_ps(lengths, lengths)));
        const __m128d lo = included ? _mm_cmpge_pd(dLo, rLo) : _mm_cmpgt_pd(dLo, rLo);
        const __m128d hi = included ? _mm_cmpge_pd(dHi, rHi) : _mm_cmpgt_pd(dHi, rHi);
        __m128 p = _mm_shuffle_ps(_mm_castpd_ps(lo), _mm_castpd_ps(hi), _MM_SHUFFLE(2, 0, 2, 0));
        // A face listed twice (at a vertex it repeats) never counts against itself.
        p = _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(face[i], face[j])), p);
        pass[i][j] = pass[j][i] = p;
        all = _mm_and_ps(all, p);
      }
    }

    const bool everyPair = _mm_movemask_ps(all) == 0xf;
    const __m128 negativeZero = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1.0f);
    for (int i = 0; i < D; ++i) {
      __m128 sx = vx[i], sy = vy[i], sz = vz[i], count = one;
      for (int j = 0; j < D; ++j) {
        if (j == i) continue;
        if (everyPair) {
          sx = _mm_add_ps(sx, vx[j]), sy = _mm_add_ps(sy, vy[j]), sz = _mm_add_ps(sz, vz[j]);
          count = _mm_add_ps(count, one);
          continue;
        }
        const __m128 m = pass[i][j];
        // m ? v : -0, as (m & (v ^ -0)) ^ -0.
        sx = _mm_add_ps(sx,
                        _mm_xor_ps(_mm_and_ps(m, _mm_xor_ps(vx[j], negativeZero)), negativeZero));
        sy = _mm_add_ps(sy,
                        _mm_xor_ps(_mm_and_ps(m, _mm_xor_ps(vy[j], negativeZero)), negativeZero));
        sz = _mm_add_ps(sz,
                        _mm_xor_ps(_mm_and_ps(m, _mm_xor_ps(vz[j], negativeZero)), negativeZero));
        count = _mm_add_ps(count, _mm_and_ps(m, one));
      }
      __m128 mx = _mm_div_ps(sx, count), my = _mm_div_ps(sy, count), mz = _mm_div_ps(sz, count);
      __m128 mw = _mm_setzero_ps();
      _MM_TRANSPOSE4_PS(mx, my, mz, mw);
      const __m128 mean[4] = {mx, my, mz, mw};
      for (int q = 0; q < 4; ++q) {
        const int32_t f = list[q][i], v = vertex[q];
        const int32_t* c = &a.corner[static_cast<size_t>(f) * 3];
        KVector4* slot = &a.average[static_cast<size_t>(f) * 3];
        // Bit k: corner k is the vertex; almost always exactly one of them.
        const unsigned at = static_cast<unsigned>(c[0] == v) |
                            static_cast<unsigned>(c[1] == v) << 1 |
                            static_cast<unsigned>(c[2] == v) << 2;
        if ((at & (at - 1)) == 0) {
          _mm_storeu_ps(&slot[at >> 1].x, mean[q]);
        } else {
          for (int k = 0; k < 3; ++k)
            if (at & (1u << k)) _mm_storeu_ps(&slot[k].x, mean[q]);
        }
      }
    }
  }

 private:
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
