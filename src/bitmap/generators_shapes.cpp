// generators_shapes - the simple shape generators: Checker, Circle, Rectangle, Fill, Gradient,
// and Webpage (which only sizes its output).
//
// Positions and extents are in the 512-pixel reference frame (value / resolutionScale,
// truncated); all four channels get the same value unless a colour is involved.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "engine/param_slots.h"
#include "foundation/random.h"

namespace drux {

namespace {

void FillRowGrey(float* d, int64_t from, int64_t to, float v) {
  __m128 g = _mm_set1_ps(v);
  for (int64_t x = from; x < to; ++x) _mm_storeu_ps(d + x * 4, g);
}

// 2^e limited to side, and 1 when that is below 2 (negative exponents included).
int64_t CellCount(int32_t e, int64_t side) {
  if (e <= 0) return 1;
  int64_t n = e >= 62 ? side : std::min<int64_t>(int64_t{1} << e, side);
  return n < 2 ? 1 : n;
}

}  // namespace

// [SECTION] Checker

void ExecChecker() {
  namespace P = params::Checker;
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out == nullptr) return;
  const int64_t side = out->side;
  const int64_t cellW = side / CellCount(ctx.Int(P::kU), side);
  const int64_t cellH = side / CellCount(ctx.Int(P::kV), side);
  for (int64_t y = 0; y < side; ++y) {
    float* d = out->row(y);
    const int64_t j = y / cellH;
    for (int64_t x = 0; x < side; x += cellW) {
      float v = ((x / cellW + j) & 1) ? 1.0f : 0.0f;
      FillRowGrey(d, x, std::min(x + cellW, side), v);
    }
  }
}

// [SECTION] Circle

void ExecCircle() {
  namespace P = params::Circle;
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out == nullptr) return;
  out->clear();
  const int64_t side = out->side;
  const float scale = resolutionScale(side);
  auto scaled = [&](int slot) { return ScaledPosition(static_cast<float>(ctx.Int(slot)), scale); };
  const int64_t cx = scaled(P::kPosX), cy = scaled(P::kPosY);
  const int64_t rout = scaled(P::kOuterRadius);
  const int64_t rin = std::min(scaled(P::kInnerRadius), rout);
  // Radii come from parameters; beyond a few times the side they only cost, so the squares are
  // taken of values limited to 2^24 (no overflow, same pixels for every radius that can show).
  const int64_t ro = std::clamp<int64_t>(rout, -(1 << 24), 1 << 24);
  const int64_t ri = std::clamp<int64_t>(rin, -(1 << 24), 1 << 24);
  const int64_t rout2 = ro * ro, rin2 = ri * ri;
  const int64_t x0 = clampToSide(cx - ro, side), x1 = clampToSide(cx + ro, side);
  const int64_t y0 = clampToSide(cy - ro, side), y1 = clampToSide(cy + ro, side);
  for (int64_t y = y0; y < y1; ++y) {
    float* d = out->row(y);
    const int64_t dy = y - cy;
    for (int64_t x = x0; x < x1; ++x) {
      const int64_t dx = x - cx;
      const int64_t dist = dx * dx + dy * dy;
      float v;
      if (dist <= rin2)
        v = 1.0f;
      else if (dist <= rout2)
        v = rout2 == rin2 ? 0.0f
                          : static_cast<float>(rout2 - dist) / static_cast<float>(rout2 - rin2);
      else
        continue;
      _mm_storeu_ps(d + x * 4, _mm_set1_ps(v));
    }
  }
}

// [SECTION] Rectangle

void ExecRectangle() {
  namespace P = params::Rectangle;
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out == nullptr) return;
  out->clear();
  const int64_t side = out->side;
  const float scale = resolutionScale(side);
  auto edges = [&](int posSlot, int sizeSlot) {
    int64_t a = ScaledPosition(static_cast<float>(ctx.Int(posSlot)), scale);
    int64_t b = TruncToInt64(static_cast<float>(ctx.Int(sizeSlot)) / scale + static_cast<float>(a));
    if (b < a) std::swap(a, b);
    return std::pair{clampToSide(a, side), clampToSide(b, side)};
  };
  auto [x0, x1] = edges(P::kPosX, P::kSizeX);
  auto [y0, y1] = edges(P::kPosY, P::kSizeY);
  for (int64_t y = y0; y < y1; ++y) FillRowGrey(out->row(y), x0, x1, 1.0f);
}

// [SECTION] Fill

void ExecFill() {
  namespace P = params::Fill;
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out == nullptr) return;
  const KVector4 c = ColorParam(ExecContext().Color(P::kColor));
  const float rgba[4] = {c.x, c.y, c.z, 1.0f};  // the colour's alpha byte is not used
  fillPixels(out->pixels, rgba, out->pixelCount);
}

// [SECTION] Gradient
//
// Vertical: IntensityMin down to row Min, a linear ramp (accumulated row by row) to row Max,
// then IntensityMax. ErrorDiffusion adds a little noise per channel from a KRandom seeded 23.
// Without it the row values are accumulated first and the rows filled on the work pool; with it
// the one generator sequence keeps everything on one thread.

void ExecGradient() {
  namespace P = params::Gradient;
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out == nullptr) return;
  const int64_t side = out->side;
  const float scale = resolutionScale(side);
  int64_t lo = ScaledPosition(static_cast<float>(ctx.Int(P::kMin)), scale);
  int64_t hi = ScaledPosition(static_cast<float>(ctx.Int(P::kMax)), scale);
  if (hi < lo) std::swap(lo, hi);
  const float i0 = static_cast<float>(ctx.Int(P::kIntensityMin)) / 255.0f;
  const float i1 = static_cast<float>(ctx.Int(P::kIntensityMax)) / 255.0f;
  const float span = hi - lo == 0 ? 0.0001f : static_cast<float>(hi - lo);
  const float stepv = (i1 - i0) / span;
  const bool dither = ctx.Int(P::kErrorDiffusion) != 0;
  KRandom rng(23);

  float v = i0;
  if (!dither) {
    std::vector<float> rowValue(static_cast<size_t>(side));
    for (int64_t y = 0; y < side; ++y) {
      if (y <= lo)
        v = i0;
      else if (y < hi)
        v = v + stepv;
      else
        v = i1;
      rowValue[static_cast<size_t>(y)] = v;
    }
    SplitRows(side, [&](int64_t y0, int64_t y1) {
      for (int64_t y = y0; y < y1; ++y)
        FillRowGrey(out->row(y), 0, side, rowValue[static_cast<size_t>(y)]);
    });
    return;
  }
  for (int64_t y = 0; y < side; ++y) {
    if (y <= lo)
      v = i0;
    else if (y < hi)
      v = v + stepv;
    else
      v = i1;
    float* d = out->row(y);
    for (int64_t i = 0; i < side * 4; ++i) {
      float u1 = rng.nextUnitFloat();
      if ((u1 - 0.5f) / 256.0f + v > 0.0f) {
        float u2 = rng.nextUnitFloat();
        d[i] = (u2 - 0.5f) / 256.0f + v;
      } else {
        d[i] = 0.0f;
      }
    }
  }
}

// [SECTION] Webpage
//
// Sized like any generator; there is no page to render here. The pixels are cleared so that the
// output is the same on every run.

void ExecWebpage() {
  namespace P = params::Webpage;
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out != nullptr) out->clear();
}

}  // namespace drux
