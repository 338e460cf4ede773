// filters_distort - geometric filters that read the first input at moved positions:
// Displacement, Sphere Distort, Twirl, Zoom / Rotate.
//
// Terms that depend on only the row or only the column are computed once per row or column;
// per pixel remain the documented float operations in their order, then a bilinear read
// (sampling.h).
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "bitmap/sampling.h"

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
  KExecContext& ctx = ExecContext();
  const KBitmap* img = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const KBitmap* vert = InputBitmap(1) ? InputBitmap(1) : img;
  const KBitmap* horz = InputBitmap(2) ? InputBitmap(2) : vert;
  const int64_t side = out->side;
  const float scale = resolutionScale(side);
  const float sx = static_cast<float>(ctx.Int(0)) * 0.25f / scale;
  const float sy = static_cast<float>(ctx.Int(1)) * 0.25f / scale;
  const int64_t mask = side - 1;  // sides are powers of two
  auto at = [&](int64_t x, int64_t y) {
    return img->pixels + ((y & mask) * side + (x & mask)) * 4;
  };
  for (int64_t y = 0; y < side; ++y) {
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
}

// [SECTION] Sphere Distort
//
// MappingType 1 squeezes each row by the cosine of its latitude (a sinusoidal projection), read
// with linear interpolation along the row; MappingType 0 is a lens inside the unit disc.

void ExecSphereDistort() {
  const KBitmap* in = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const int64_t side = out->side;
  const float fside = static_cast<float>(side);
  if (ExecContext().Int(0) != 0) {
    const float half = static_cast<float>(side - 1) / 2.0f;
    const float latStep = kPi / static_cast<float>(side - 1 > 0 ? side - 1 : 1);
    const float lonStep = 2.0f * kPi / fside;
    const float back = fside / (2.0f * kPi);
    const int64_t last = side - 1;
    for (int64_t i = 0; i < side; ++i) {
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
    return;
  }
  const float step = 2.0f / fside;
  for (int64_t row = 0; row < side; ++row) {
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
}

// [SECTION] Twirl
//
// Inside the radius sqrt(R2) the image turns by t^2 * Angle, t falling from 1 at the centre to 0
// at the rim; outside it the pixel is copied. Scale 0 gives no radius: the image is copied
// (the formula would divide by R2 = 0).

void ExecTwirl() {
  KExecContext& ctx = ExecContext();
  const KBitmap* in = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const int64_t side = out->side;
  const float scale = resolutionScale(side);
  const int64_t cx = ScaledPosition(static_cast<float>(ctx.Int(0)), scale);
  const int64_t cy = ScaledPosition(static_cast<float>(ctx.Int(1)), scale);
  const float angle = static_cast<float>(ctx.Int(2)) * kDegToRad;
  const int64_t r2 = TruncToInt64(static_cast<float>((out->pixelCount / 4) * ctx.Int(3)) * 0.01f);
  if (r2 <= 0) {
    std::memcpy(out->pixels, in->pixels, static_cast<size_t>(out->floatCount) * 4);
    return;
  }
  const float fr2 = static_cast<float>(r2);
  const float fcx = static_cast<float>(cx), fcy = static_cast<float>(cy);
  for (int64_t ty = 0; ty < side; ty += kTile)
    for (int64_t tx = 0; tx < side; tx += kTile)
      for (int64_t y = ty; y < std::min(ty + kTile, side); ++y) {
        const int64_t dy = cy - y;
        const float* s = in->row(y);
        float* d = out->row(y);
        for (int64_t x = tx; x < std::min(tx + kTile, side); ++x) {
          const int64_t dx = cx - x;
          const int64_t inside = r2 - (dx * dx + dy * dy);
          if (inside <= 0) {
            _mm_storeu_ps(d + x * 4, _mm_loadu_ps(s + x * 4));
            continue;
          }
          float t = static_cast<float>(inside) / fr2;
          float beta = t * t * angle;
          float cb = std::cos(beta), sb = std::sin(beta);
          float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
          float fx = fcx - fdx * cb + fdy * sb;
          float fy = fcy - fdy * cb - fdx * sb;
          _mm_storeu_ps(d + x * 4, SampleBilinear(in->pixels, side, fx, fy, true));
        }
      }
}

// [SECTION] Zoom / Rotate
//
// Rotation by Angle / 10 degrees and zoom in percent about the anchor, then the offset; bilinear
// reads with edges repeated (Boundary 1) or wrapped (Boundary 0).

void ExecZoomRotate() {
  KExecContext& ctx = ExecContext();
  const KBitmap* in = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const int64_t side = out->side;
  const float scale = resolutionScale(side);
  auto scaled = [&](int slot) {
    return static_cast<float>(ScaledPosition(static_cast<float>(ctx.Int(slot)), scale));
  };
  const float ox = scaled(0), oy = scaled(1), ax = scaled(2), ay = scaled(3);
  const float theta = static_cast<float>(ctx.Int(4)) * 0.1f * kDegToRad;
  const float zx = static_cast<float>(ctx.Int(5)), zy = static_cast<float>(ctx.Int(6));
  const bool wrap = ctx.Int(7) == 0;
  const float c = std::cos(theta), s = std::sin(theta);
  std::vector<float> dxc(static_cast<size_t>(side)), dxs(static_cast<size_t>(side));
  for (int64_t x = 0; x < side; ++x) {
    float dx = static_cast<float>(x) - ax;
    dxc[x] = dx * c;
    dxs[x] = dx * s;
  }
  // Tiles of kTile x kTile output pixels: a rotated read path stays inside a few cache lines
  // and pages per tile instead of striding across the whole source for every row.
  for (int64_t ty = 0; ty < side; ty += kTile)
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
}

}  // namespace drux
