// filters_distort - geometric filters that read the first input at moved positions:
// Displacement, Sphere Distort, Twirl, Zoom / Rotate.
//
// Terms that depend on only the row or only the column are computed once per row or column;
// per pixel remain the documented float operations in their order, then a bilinear read
// (sampling.h). Every output pixel depends on the input alone, so rows (tiles, for the rotating
// filters) are shared out on the work pool.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "bitmap/sampling.h"
#include "engine/param_slots.h"

namespace drux {

namespace {
constexpr float kPi = 3.14159265f;
constexpr int64_t kTile = 64;  // output tile side of the rotating filters
}  // namespace

// [SECTION] Displacement
//
// The second input's grey level shifts rows, the third's shifts columns (each falls back to the
// previous input when missing); the shifted read interpolates first along x, then along y.

void ExecDisplacement() {
  namespace P = params::Displacement;
  KExecContext& ctx = ExecContext();
  const KBitmap* img = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const KBitmap* vert = InputBitmap(1) ? InputBitmap(1) : img;
  const KBitmap* horz = InputBitmap(2) ? InputBitmap(2) : vert;
  const int64_t side = out->side;
  const float scale = resolutionScale(side);
  const float sx = static_cast<float>(ctx.Int(P::kShiftX)) * 0.25f / scale;
  const float sy = static_cast<float>(ctx.Int(P::kShiftY)) * 0.25f / scale;
  const int64_t mask = side - 1;  // sides are powers of two
  auto at = [&](int64_t x, int64_t y) {
    return img->pixels + ((y & mask) * side + (x & mask)) * 4;
  };
  SplitRows(side, [&](int64_t y0, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
      for (int64_t x = 0; x < side; ++x) {
        const int64_t i = (y * side + x) * 4;
        const float* h = horz->pixels + i;
        const float* v = vert->pixels + i;
        float dx = ((h[0] + h[1] + h[2]) * 0.3333f - 0.5f) * sx;
        float dy = ((v[0] + v[1] + v[2]) * 0.3333f - 0.5f) * sy;
        int64_t ix = TruncToInt64(dx), iy = TruncToInt64(dy);
        float fx = dx - static_cast<float>(ix), fy = dy - static_cast<float>(iy);
        if (!std::isfinite(fx)) fx = 0.0f;
        if (!std::isfinite(fy)) fy = 0.0f;
        const float* p00 = at(x + ix, y + iy);
        const float* p10 = at(x + ix + 1, y + iy);
        const float* p01 = at(x + ix, y + iy + 1);
        const float* p11 = at(x + ix + 1, y + iy + 1);
        float* d = out->pixels + i;
        for (int c = 0; c < 4; ++c) {
          float top = lerp(p00[c], p10[c], fx);
          float bottom = lerp(p01[c], p11[c], fx);
          d[c] = lerp(top, bottom, fy);
        }
      }
    }
  });
}

// [SECTION] Sphere Distort
//
// MappingType 1 squeezes each row by the cosine of its latitude (a sinusoidal projection), read
// with linear interpolation along the row; MappingType 0 is a lens inside the unit disc.

void ExecSphereDistort() {
  namespace P = params::SphereDistort;
  const KBitmap* in = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const int64_t side = out->side;
  const float fside = static_cast<float>(side);
  if (ExecContext().Int(P::kMappingType) != 0) {
    const float half = static_cast<float>(side - 1) / 2.0f;
    const float latStep = kPi / static_cast<float>(side - 1 > 0 ? side - 1 : 1);
    const float lonStep = 2.0f * kPi / fside;
    const float back = fside / (2.0f * kPi);
    const int64_t last = side - 1;
    SplitRows(side, [&](int64_t i0, int64_t i1) {
      for (int64_t i = i0; i < i1; ++i) {
        const float cl = std::cos((static_cast<float>(i) - half) * latStep);
        const float* s = in->row(i);
        float* d = out->row(i);
        for (int64_t j = 0; j < side; ++j) {
          float lon = (static_cast<float>(j) - fside / 2.0f) * lonStep;
          float fx = cl * lon * back + fside / 2.0f;
          float cxf = roundUp(fx);
          float u = fx - (cxf - 1.0f);
          int64_t cx = TruncToInt64(cxf);
          const float* a = s + EdgeIndex(cx - 1, side) * 4;
          const float* b = s + (cx < 0 ? 0 : (cx > last ? last : cx)) * 4;
          for (int c = 0; c < 4; ++c) d[j * 4 + c] = (1.0f - u) * a[c] + u * b[c];
        }
      }
    });
    return;
  }
  const float step = 2.0f / fside;
  SplitRows(side, [&](int64_t row0, int64_t row1) {
    for (int64_t row = row0; row < row1; ++row) {
      const float y = -1.0f + static_cast<float>(row) * step;
      float* d = out->row(row);
      for (int64_t col = 0; col < side; ++col) {
        const float x = -1.0f + static_cast<float>(col + 1) * step;
        const float r2 = x * x + y * y;
        if (r2 > 1.0f) {
          _mm_storeu_ps(d + col * 4, _mm_setzero_ps());
          continue;
        }
        float r = std::sqrt(r2);
        float phi = std::atan2(y, x);
        float m = std::sin((2.0f * r - 1.0f) * kPi) * 0.5f + 0.5f;
        float fx = (std::cos(phi) * m + 1.0f) * fside / 2.0f;
        float fy = (std::sin(phi) * m + 1.0f) * fside / 2.0f;
        _mm_storeu_ps(d + col * 4, SampleBilinear(in->pixels, side, fx, fy, true));
      }
    }
  });
}

// [SECTION] Twirl
//
// Inside the radius sqrt(R2) the image turns by t^2 * Angle, t falling from 1 at the centre to 0
// at the rim; outside it the pixel is copied. Scale 0 gives no radius: the image is copied
// (the formula would divide by R2 = 0).
//
// The turn depends only on dx^2 + dy^2, so the eight pixels (+-dx, +-dy) and (+-dy, +-dx) share
// one cosine and one sine. The offsets are walked in blocks of kTile x kTile |dx| by |dy|: each
// block's cosines and sines are computed once into a table, which then serves its four mirror
// tiles and the four of the transposed block. Every pixel still does its own float operations on
// the same values, in the same order; only the library calls are shared.

namespace {

// Largest h >= 0 with h * h < m, for 1 <= m < 2^62.
int64_t RootBelow(int64_t m) {
  int64_t h = static_cast<int64_t>(std::sqrt(static_cast<double>(m)));
  while (h > 0 && h * h >= m) --h;
  while ((h + 1) * (h + 1) < m) ++h;
  return h;
}

struct KTwirl {
  const KBitmap* in;
  KBitmap* out;
  int64_t side, cx, cy, r2;
  float fcx, fcy, fr2, angle;
  int64_t bLo, bHi;           // |dy| of the rows that reach inside the radius
  std::vector<int64_t> half;  // for |dy| = bLo + i: the largest |dx| inside the radius
  int32_t wrapMask;           // side - 1 for a power-of-two side, else -1 (no fast reads)

  // SampleBilinear with wrapping for four positions, lane by lane the same float operations;
  // the results go to d, d + step, d + 2 step, d + 3 step. When a position leaves the range of
  // the exact fast rounding (or is NaN), all four take the scalar path.
  void SampleWrapped4(__m128 fx, __m128 fy, float* d, int64_t step) const {
    const __m128 lim = _mm_set1_ps(4194304.0f), magic = _mm_set1_ps(12582912.0f);
    const __m128 one = _mm_set1_ps(1.0f), halfOne = _mm_set1_ps(0.5f);
    const __m128 vx = _mm_add_ps(fx, halfOne), vy = _mm_add_ps(fy, halfOne);
    const __m128 ok = _mm_and_ps(
        _mm_and_ps(_mm_cmpgt_ps(vx, _mm_sub_ps(_mm_setzero_ps(), lim)), _mm_cmplt_ps(vx, lim)),
        _mm_and_ps(_mm_cmpgt_ps(vy, _mm_sub_ps(_mm_setzero_ps(), lim)), _mm_cmplt_ps(vy, lim)));
    if (_mm_movemask_ps(ok) != 15) {
      alignas(16) float px[4], py[4];
      _mm_store_ps(px, fx), _mm_store_ps(py, fy);
      for (int i = 0; i < 4; ++i)
        _mm_storeu_ps(d + i * step, SampleBilinear(in->pixels, side, px[i], py[i], true));
      return;
    }
    const __m128 rx = _mm_sub_ps(_mm_add_ps(vx, magic), magic);
    const __m128 ry = _mm_sub_ps(_mm_add_ps(vy, magic), magic);
    const __m128 u = _mm_sub_ps(fx, _mm_sub_ps(rx, one));
    const __m128 v = _mm_sub_ps(fy, _mm_sub_ps(ry, one));
    const __m128 nu = _mm_sub_ps(one, u), nv = _mm_sub_ps(one, v);
    alignas(16) float w00[4], w10[4], w01[4], w11[4];
    _mm_store_ps(w00, _mm_mul_ps(nu, nv));
    _mm_store_ps(w10, _mm_mul_ps(u, nv));
    _mm_store_ps(w01, _mm_mul_ps(nu, v));
    _mm_store_ps(w11, _mm_mul_ps(u, v));
    const __m128i mask = _mm_set1_epi32(wrapMask), ione = _mm_set1_epi32(1);
    const __m128i ix = _mm_cvttps_epi32(rx), iy = _mm_cvttps_epi32(ry);
    alignas(16) int32_t x0[4], x1[4], y0[4], y1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), _mm_and_si128(_mm_sub_epi32(ix, ione), mask));
    _mm_store_si128(reinterpret_cast<__m128i*>(x1), _mm_and_si128(ix, mask));
    _mm_store_si128(reinterpret_cast<__m128i*>(y0), _mm_and_si128(_mm_sub_epi32(iy, ione), mask));
    _mm_store_si128(reinterpret_cast<__m128i*>(y1), _mm_and_si128(iy, mask));
    for (int i = 0; i < 4; ++i) {
      const float* r0 = in->pixels + static_cast<int64_t>(y0[i]) * side * 4;
      const float* r1 = in->pixels + static_cast<int64_t>(y1[i]) * side * 4;
      __m128 sum = _mm_mul_ps(_mm_set1_ps(w00[i]), _mm_loadu_ps(r0 + x0[i] * 4));
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w10[i]), _mm_loadu_ps(r0 + x1[i] * 4)));
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w01[i]), _mm_loadu_ps(r1 + x0[i] * 4)));
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w11[i]), _mm_loadu_ps(r1 + x1[i] * 4)));
      _mm_storeu_ps(d + i * step, sum);
    }
  }

  // The pixels with |dx| = ax0 + i and |dy| = ay0 + j (i, j < kTile) in all four quadrants;
  // their cosine and sine are tc / ts[i * sdx + j * sdy].
  void Mirrors(int64_t ax0, int64_t ay0, const float* tc, const float* ts, int64_t sdx,
               int64_t sdy) const {
    for (int64_t sy = 1; sy >= -1; sy -= 2)
      for (int64_t j = 0; j < kTile; ++j) {
        const int64_t b = ay0 + j;
        if (b < bLo || b > bHi || (sy < 0 && b == 0)) continue;
        const int64_t y = cy - sy * b;
        if (y < 0 || y >= side) continue;
        const int64_t h = std::min(half[static_cast<size_t>(b - bLo)], ax0 + kTile - 1);
        const float fdy = static_cast<float>(sy * b);
        float* d = out->row(y);
        for (int64_t sx = 1; sx >= -1; sx -= 2) {
          // x = cx - sx * a must lie in the row; a = 0 belongs to the first pass only.
          const int64_t lo = std::max(ax0, sx > 0 ? cx - (side - 1) : std::max<int64_t>(-cx, 1));
          const int64_t hi = std::min(h, sx > 0 ? cx : side - 1 - cx);
          int64_t a = lo;
          if (wrapMask >= 0)
            for (; a + 3 <= hi; a += 4) {
              const int64_t k = (a - ax0) * sdx + j * sdy;
              const __m128 cb =
                  sdx == 1 ? _mm_loadu_ps(tc + k)
                           : _mm_setr_ps(tc[k], tc[k + sdx], tc[k + 2 * sdx], tc[k + 3 * sdx]);
              const __m128 sb =
                  sdx == 1 ? _mm_loadu_ps(ts + k)
                           : _mm_setr_ps(ts[k], ts[k + sdx], ts[k + 2 * sdx], ts[k + 3 * sdx]);
              const float f = static_cast<float>(sx * a), e = static_cast<float>(sx);
              const __m128 fdx = _mm_setr_ps(f, f + e, f + 2.0f * e, f + 3.0f * e);
              const __m128 vdy = _mm_set1_ps(fdy);
              __m128 fx = _mm_sub_ps(_mm_set1_ps(fcx), _mm_mul_ps(fdx, cb));
              fx = _mm_add_ps(fx, _mm_mul_ps(vdy, sb));
              __m128 fy = _mm_sub_ps(_mm_set1_ps(fcy), _mm_mul_ps(vdy, cb));
              fy = _mm_sub_ps(fy, _mm_mul_ps(fdx, sb));
              SampleWrapped4(fx, fy, d + (cx - sx * a) * 4, -sx * 4);
            }
          for (; a <= hi; ++a) {
            const int64_t k = (a - ax0) * sdx + j * sdy;
            const float cb = tc[k], sb = ts[k];
            const float fdx = static_cast<float>(sx * a);
            float fx = fcx - fdx * cb + fdy * sb;
            float fy = fcy - fdy * cb - fdx * sb;
            _mm_storeu_ps(d + (cx - sx * a) * 4, SampleBilinear(in->pixels, side, fx, fy, true));
          }
        }
      }
  }
};

}  // namespace

void ExecTwirl() {
  namespace P = params::Twirl;
  KExecContext& ctx = ExecContext();
  const KBitmap* in = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const int64_t side = out->side;
  const float scale = resolutionScale(side);
  const int64_t cx = ScaledPosition(static_cast<float>(ctx.Int(P::kPosX)), scale);
  const int64_t cy = ScaledPosition(static_cast<float>(ctx.Int(P::kPosY)), scale);
  const float angle = static_cast<float>(ctx.Int(P::kAngle)) * kDegToRad;
  const int64_t r2 =
      TruncToInt64(static_cast<float>((out->pixelCount / 4) * ctx.Int(P::kScale)) * 0.01f);
  if (r2 <= 0) {
    std::memcpy(out->pixels, in->pixels, static_cast<size_t>(out->floatCount) * 4);
    return;
  }
  KTwirl tw;
  tw.in = in, tw.out = out, tw.side = side, tw.cx = cx, tw.cy = cy, tw.r2 = r2;
  tw.fcx = static_cast<float>(cx), tw.fcy = static_cast<float>(cy);
  tw.fr2 = static_cast<float>(r2), tw.angle = angle;
  tw.wrapMask = (side & (side - 1)) == 0 && side <= 16384 ? static_cast<int32_t>(side - 1) : -1;
  const int64_t radius = RootBelow(r2);  // the largest offset inside on either axis
  // |offset| over the pixels of one axis, limited to the radius.
  auto offsets = [&](int64_t c, int64_t& lo, int64_t& hi) {
    lo = c < 0 ? -c : (c >= side ? c - (side - 1) : 0);
    hi = std::min(std::max(c < 0 ? -c : c, c < side - 1 ? side - 1 - c : c - (side - 1)), radius);
  };
  int64_t aLo, aHi;
  offsets(cx, aLo, aHi);
  offsets(cy, tw.bLo, tw.bHi);
  if (aLo > aHi) tw.bHi = tw.bLo - 1;  // no column reaches inside

  // Pixels outside the radius are copied, row by row around the inside run.
  SplitRows(side, [&](int64_t y0, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
      const int64_t b = cy > y ? cy - y : y - cy;
      int64_t x0 = side, x1 = side;  // the inside run [x0, x1)
      if (b >= tw.bLo && b <= tw.bHi) {
        const int64_t h = RootBelow(r2 - b * b);
        x0 = std::clamp<int64_t>(cx - h, 0, side);
        x1 = std::clamp<int64_t>(cx + h + 1, x0, side);
      }
      std::memcpy(out->row(y), in->row(y), static_cast<size_t>(x0) * 16);
      std::memcpy(out->row(y) + x1 * 4, in->row(y) + x1 * 4, static_cast<size_t>(side - x1) * 16);
    }
  });
  if (tw.bLo > tw.bHi) return;
  tw.half.resize(static_cast<size_t>(tw.bHi - tw.bLo + 1));
  for (int64_t b = tw.bLo; b <= tw.bHi; ++b)
    tw.half[static_cast<size_t>(b - tw.bLo)] = RootBelow(r2 - b * b);

  // Blocks (p, q) with p <= q: the table of |dx| in block p, |dy| in block q also serves
  // |dx| in block q, |dy| in block p, read transposed. Each output pixel belongs to exactly one
  // block and one of its mirrors, so the p of the blocks are shared out on the work pool.
  const int64_t first = std::min(aLo, tw.bLo) / kTile, last = std::max(aHi, tw.bHi) / kTile;
  auto meets = [](int64_t block, int64_t lo, int64_t hi) {
    return block * kTile <= hi && block * kTile + kTile - 1 >= lo;
  };
  SplitWork(last - first + 1, 1, [&](int64_t p0, int64_t p1) {
    std::vector<float> tc(kTile * kTile), ts(kTile * kTile);
    for (int64_t p = first + p0; p < first + p1; ++p)
      for (int64_t q = p; q <= last; ++q) {
        const bool straight = meets(p, aLo, aHi) && meets(q, tw.bLo, tw.bHi);
        const bool turned = p != q && meets(q, aLo, aHi) && meets(p, tw.bLo, tw.bHi);
        const int64_t u0 = p * kTile, v0 = q * kTile;
        if ((!straight && !turned) || u0 * u0 + v0 * v0 >= r2) continue;
        for (int64_t j = 0; j < kTile; ++j) {
          const int64_t v = v0 + j;
          for (int64_t i = 0; i < kTile; ++i) {
            const int64_t u = u0 + i;
            const int64_t inside = r2 - (u * u + v * v);
            if (inside <= 0) break;  // farther along the row stays outside
            float t = static_cast<float>(inside) / tw.fr2;
            float beta = t * t * angle;
            tc[static_cast<size_t>(j * kTile + i)] = std::cos(beta);
            ts[static_cast<size_t>(j * kTile + i)] = std::sin(beta);
          }
        }
        if (straight) tw.Mirrors(u0, v0, tc.data(), ts.data(), 1, kTile);
        if (turned) tw.Mirrors(v0, u0, tc.data(), ts.data(), kTile, 1);
      }
  });
}

// [SECTION] Zoom / Rotate
//
// Rotation by Angle / 10 degrees and zoom in percent about the anchor, then the offset; bilinear
// reads with edges repeated (Boundary 1) or wrapped (Boundary 0).

void ExecZoomRotate() {
  namespace P = params::ZoomRotate;
  KExecContext& ctx = ExecContext();
  const KBitmap* in = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const int64_t side = out->side;
  const float scale = resolutionScale(side);
  auto scaled = [&](int slot) {
    return static_cast<float>(ScaledPosition(static_cast<float>(ctx.Int(slot)), scale));
  };
  const float ox = scaled(P::kOffsetX), oy = scaled(P::kOffsetY), ax = scaled(P::kAnchorX),
              ay = scaled(P::kAnchorY);
  const float theta = static_cast<float>(ctx.Int(P::kAngle)) * 0.1f * kDegToRad;
  const float zx = static_cast<float>(ctx.Int(P::kZoomX)),
              zy = static_cast<float>(ctx.Int(P::kZoomY));
  const bool wrap = ctx.Int(P::kBoundary) == 0;
  const float c = std::cos(theta), s = std::sin(theta);
  std::vector<float> dxc(static_cast<size_t>(side)), dxs(static_cast<size_t>(side));
  for (int64_t x = 0; x < side; ++x) {
    float dx = static_cast<float>(x) - ax;
    dxc[x] = dx * c;
    dxs[x] = dx * s;
  }
  // Tiles of kTile x kTile output pixels: a rotated read path stays inside a few cache lines
  // and pages per tile instead of striding across the whole source for every row.
  SplitWork((side + kTile - 1) / kTile, 1, [&](int64_t t0, int64_t t1) {
    for (int64_t ty = t0 * kTile; ty < std::min(t1 * kTile, side); ty += kTile)
      for (int64_t tx = 0; tx < side; tx += kTile)
        for (int64_t y = ty; y < std::min(ty + kTile, side); ++y) {
          const float dy = static_cast<float>(y) - ay;
          const float dys = dy * s, dyc = dy * c;
          float* d = out->row(y);
          for (int64_t x = tx; x < std::min(tx + kTile, side); ++x) {
            float fx = ax + (dxc[x] - dys) * zx * 0.01f - ox;
            float fy = ay + (dxs[x] + dyc) * zy * 0.01f - oy;
            _mm_storeu_ps(d + x * 4, SampleBilinear(in->pixels, side, fx, fy, wrap));
          }
        }
  });
}

}  // namespace drux
