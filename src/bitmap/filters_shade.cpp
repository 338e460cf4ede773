// filters_shade - filters that work on a height field or spread light: Bump, To Normal Map,
// Diffusion.
//
// Neighbours wrap around the edges (the bitmaps are tiles). Bump and To Normal Map share their rows
// out on the work pool; Diffusion carries light from row to row and stays on one thread.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "engine/param_slots.h"

namespace drux {

namespace {

// Luminance of every pixel, the height field of Bump.
std::vector<float> LuminancePlane(const KBitmap& b) {
  std::vector<float> h(static_cast<size_t>(b.pixelCount));
  SplitRows(b.side, [&](int64_t y0, int64_t y1) {
    for (int64_t i = y0 * b.side; i < y1 * b.side; ++i)
      h[static_cast<size_t>(i)] = Luminance(b.pixels + i * 4);
  });
  return h;
}

}  // namespace

// [SECTION] Bump
//
// Lambert shading of the height field's gradient under a light from Azimuth / Elevation. Force
// sets how flat the field looks (s = 6 / (Force / 16)); a Force of 0 or below would make s
// infinite and every shade NaN, so it is taken as 1.

void ExecBump() {
  namespace P = params::Bump;
  KExecContext& ctx = ExecContext();
  const KBitmap* colour = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const KBitmap* heightSrc =
      InputBitmap(1) && InputBitmap(1)->side == colour->side ? InputBitmap(1) : colour;
  const int64_t side = out->side;
  const float a = static_cast<float>(ctx.Int(P::kAzimuth)) * kDegToRad;
  const float e = static_cast<float>(ctx.Int(P::kElevation)) * kDegToRad;
  const float force = static_cast<float>(std::max(ctx.Int(P::kForce), 1));
  const float s = 6.0f / (force / 16.0f);
  const float s2 = s * s;
  const float k = 1.0035294f;
  const float lz = std::sin(e) * k;
  const float lc = s * lz;
  const float lx = std::cos(e) * std::cos(a) * k;
  const float ly = std::cos(e) * std::sin(a) * k;
  const float gain = static_cast<float>(ctx.Int(P::kMul)) * 0.01f;
  const std::vector<float> h = LuminancePlane(*heightSrc);
  SplitRows(side, [&](int64_t y0, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
      const float* up = h.data() + ((y - 1 + side) % side) * side;
      const float* mid = h.data() + y * side;
      const float* down = h.data() + ((y + 1) % side) * side;
      const float* src = colour->row(y);
      float* d = out->row(y);
      for (int64_t x = 0; x < side; ++x) {
        const int64_t l = (x - 1 + side) % side, r = (x + 1) % side;
        float gx = (up[l] + mid[l] + down[l]) - (up[r] + mid[r] + down[r]);
        float gy = (down[l] + down[x] + down[r]) - (up[l] + up[x] + up[r]);
        float shade;
        if (gx != 0.0f || gy != 0.0f) {
          float p = gx * lx + gy * ly + lc;
          shade = p < 0.0f ? 0.0f : p / std::sqrt(gx * gx + gy * gy + s2) * gain;
        } else {
          shade = lz;
        }
        _mm_storeu_ps(d + x * 4, _mm_mul_ps(_mm_set1_ps(shade), _mm_loadu_ps(src + x * 4)));
      }
    }
  });
}

// [SECTION] To Normal Map
//
// Sobel gradients of the red channel, normal (-gx, -gy, 1) normalised and mapped to [0, 1].

void ExecToNormalMap() {
  const KBitmap* in = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const int64_t side = out->side;
  static constexpr float kGx[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
  static constexpr float kGy[3][3] = {{1, 2, 1}, {0, 0, 0}, {-1, -2, -1}};
  SplitRows(side, [&](int64_t y0, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
      const float* rows[3];
      for (int r = 0; r < 3; ++r) rows[r] = in->row((y + r - 1 + side) % side);
      float* d = out->row(y);
      for (int64_t x = 0; x < side; ++x) {
        const int64_t cols[3] = {(x - 1 + side) % side, x, (x + 1) % side};
        float gx = 0.0f, gy = 0.0f;
        for (int r = 0; r < 3; ++r) {
          for (int c = 0; c < 3; ++c) {
            float hgt = rows[r][cols[c] * 4];
            gx = gx + kGx[r][c] * hgt;
            gy = gy + kGy[r][c] * hgt;
          }
        }
        KVector4 n{-gx, -gy, 1.0f, 0.0f};
        n.Normalize();
        float* p = d + x * 4;
        p[0] = (n.x + 1.0f) / 2.0f, p[1] = (n.y + 1.0f) / 2.0f, p[2] = (n.z + 1.0f) / 2.0f,
        p[3] = 1.0f;
      }
    }
  });
}

// [SECTION] Diffusion
//
// Bright pixels become seeds of value 1; one sweep in the chosen direction then carries light
// from the row (or column) already swept, through the pixel straight across and its two
// diagonal neighbours. Seeds (red exactly 1) keep their value.

void ExecDiffusion() {
  namespace P = params::Diffusion;
  KExecContext& ctx = ExecContext();
  const KBitmap* in = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const int64_t side = out->side;
  const float val = static_cast<float>(ctx.Int(P::kVal));
  const float c = 1.0f - resolutionScale(side) * static_cast<float>(ctx.Int(P::kFalloff)) / 2048.0f;
  const float dd = static_cast<float>(ctx.Int(P::kStrength)) * 0.01f;
  const float ws = dd * c, wc = c * (1.0f - 2.0f * dd);
  const int32_t direction = ParamInRange(P::kDirection, 0, 3);

  out->clear();
  for (int64_t i = 0; i < out->pixelCount; ++i) {
    const float* s = in->pixels + i * 4;
    if ((s[0] + s[1] + s[2]) * 85.0f >= val) _mm_storeu_ps(out->pixels + i * 4, _mm_set1_ps(1.0f));
  }
  const __m128 vws = _mm_set1_ps(ws), vwc = _mm_set1_ps(wc);
  auto at = [&](int64_t x, int64_t y) {
    return out->pixels + (((y + side) % side) * side + (x + side) % side) * 4;
  };
  // One pixel from the already swept straight neighbour st and its diagonals da, db.
  auto spread = [&](float* p, const float* da, const float* st, const float* db) {
    if (p[0] == 1.0f) return;
    __m128 v = _mm_mul_ps(vws, _mm_loadu_ps(da));
    v = _mm_add_ps(v, _mm_mul_ps(vwc, _mm_loadu_ps(st)));
    v = _mm_add_ps(v, _mm_mul_ps(vws, _mm_loadu_ps(db)));
    _mm_storeu_ps(p, v);
  };
  switch (direction) {
    case 0:  // upwards, reading the row below
      for (int64_t y = side - 2; y >= 0; --y)
        for (int64_t x = 0; x < side; ++x)
          spread(at(x, y), at(x - 1, y + 1), at(x, y + 1), at(x + 1, y + 1));
      break;
    case 1:  // downwards, reading the row above
      for (int64_t y = 1; y < side; ++y)
        for (int64_t x = 0; x < side; ++x)
          spread(at(x, y), at(x - 1, y - 1), at(x, y - 1), at(x + 1, y - 1));
      break;
    case 2:  // rightwards, reading the column to the left
      for (int64_t x = 1; x < side; ++x)
        for (int64_t y = 0; y < side; ++y)
          spread(at(x, y), at(x - 1, y - 1), at(x - 1, y), at(x - 1, y + 1));
      break;
    default:  // leftwards, reading the column to the right
      for (int64_t x = side - 2; x >= 0; --x)
        for (int64_t y = 0; y < side; ++y)
          spread(at(x, y), at(x + 1, y - 1), at(x + 1, y), at(x + 1, y + 1));
      break;
  }
}

}  // namespace drux
