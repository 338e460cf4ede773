// filters_blur - Blur: a separable box blur with running sums, 1 to 4 iterations.
//
// Each pass keeps a window sum of 2r + 1 pixels per channel and writes gain * sum / (2r + 1),
// then adds the pixel entering the window and subtracts the one leaving it (float, add then
// subtract; this order is part of the result). Columns or rows outside the bitmap wrap
// (Boundary 0) or repeat the edge (Boundary 1).
//
// The vertical pass runs row by row: it keeps one window sum per column for a whole row and
// updates them all with the entering and leaving rows, which is the same sequence of float
// operations per column as walking down each column, without striding through memory.
//
// Both passes run on the work pool: the horizontal one by rows, the vertical one by bands of
// columns (each band keeps its own window sums), so no float sees a different order.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "engine/param_slots.h"

namespace drux {

namespace {

// Source index (in pixels) of every window position c = -r .. side + r, stored at c + r.
std::vector<int64_t> WindowIndex(int64_t side, int64_t r, bool clamp) {
  std::vector<int64_t> idx(static_cast<size_t>(side + 2 * r + 1));
  for (int64_t c = -r; c <= side + r; ++c) {
    int64_t v = clamp ? std::clamp<int64_t>(c, 0, side - 1) : ((c % side) + side) % side;
    idx[static_cast<size_t>(c + r)] = v;
  }
  return idx;
}

void HorizontalPass(const float* src, float* dst, int64_t side, int64_t r, float gain, bool clamp) {
  const std::vector<int64_t> idx = WindowIndex(side, r, clamp);
  const __m128 g = _mm_set1_ps(gain);
  const __m128 n = _mm_set1_ps(static_cast<float>(2 * r + 1));
  SplitRows(side, [&](int64_t y0, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
      const float* s = src + y * side * 4;
      float* d = dst + y * side * 4;
      __m128 sum = _mm_setzero_ps();
      for (int64_t c = 0; c <= 2 * r; ++c) sum = _mm_add_ps(sum, _mm_loadu_ps(s + idx[c] * 4));
      const int64_t* enter = idx.data() + 2 * r + 1;  // column x + r + 1
      const int64_t* leave = idx.data();              // column x - r
      for (int64_t x = 0; x < side; ++x) {
        _mm_storeu_ps(d + x * 4, _mm_div_ps(_mm_mul_ps(g, sum), n));
        sum = _mm_add_ps(sum, _mm_loadu_ps(s + enter[x] * 4));
        sum = _mm_sub_ps(sum, _mm_loadu_ps(s + leave[x] * 4));
      }
    }
  });
}

void VerticalPass(const float* src, float* dst, int64_t side, int64_t r, float gain, bool clamp) {
  const std::vector<int64_t> idx = WindowIndex(side, r, clamp);
  const int64_t rowFloats = side * 4;
  const __m128 g = _mm_set1_ps(gain);
  const __m128 n = _mm_set1_ps(static_cast<float>(2 * r + 1));
  // Bands of at least 64 columns: a band's sums stay in the first-level cache, and its rows are
  // whole cache lines.
  SplitWork(side, std::min<int64_t>(side, 64), [&](int64_t x0, int64_t x1) {
    const int64_t f0 = x0 * 4, width = (x1 - x0) * 4;
    std::vector<float> sums(static_cast<size_t>(width), 0.0f);
    float* sum = sums.data();
    for (int64_t c = 0; c <= 2 * r; ++c) {
      const float* s = src + idx[c] * rowFloats + f0;
      for (int64_t i = 0; i < width; i += 4)
        _mm_storeu_ps(sum + i, _mm_add_ps(_mm_loadu_ps(sum + i), _mm_loadu_ps(s + i)));
    }
    for (int64_t y = 0; y < side; ++y) {
      float* d = dst + y * rowFloats + f0;
      const float* enter = src + idx[static_cast<size_t>(y + 2 * r + 1)] * rowFloats + f0;
      const float* leave = src + idx[static_cast<size_t>(y)] * rowFloats + f0;
      for (int64_t i = 0; i < width; i += 4) {
        __m128 s = _mm_loadu_ps(sum + i);
        _mm_storeu_ps(d + i, _mm_div_ps(_mm_mul_ps(g, s), n));
        s = _mm_add_ps(s, _mm_loadu_ps(enter + i));
        s = _mm_sub_ps(s, _mm_loadu_ps(leave + i));
        _mm_storeu_ps(sum + i, s);
      }
    }
  });
}

}  // namespace

void ExecBlur() {
  namespace P = params::Blur;
  KExecContext& ctx = ExecContext();
  const KBitmap* in = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const int64_t side = out->side;
  const float scale = resolutionScale(side);
  // A window wider than a few sides only repeats the wrap; the limit bounds the work.
  const int64_t rx =
      std::clamp<int64_t>(ScaledPosition(static_cast<float>(ctx.Int(P::kX)), scale), 0, 4 * side);
  const int64_t ry =
      std::clamp<int64_t>(ScaledPosition(static_cast<float>(ctx.Int(P::kY)), scale), 0, 4 * side);
  const float gain = static_cast<float>(ctx.Int(P::kMul)) / 32.0f;
  const int32_t iterations = ParamInRange(P::kIterations, 0, 16);
  const bool clamp = ctx.Int(P::kBoundary) != 0;

  // No iteration writes nothing; the output is then the input, so that every pixel is written.
  if (iterations == 0) {
    std::memcpy(out->pixels, in->pixels, static_cast<size_t>(out->floatCount) * 4);
    return;
  }
  KBitmap scratch;
  if (!scratch.allocate(side) || scratch.empty()) {
    out->release();
    return;
  }
  const float* src = in->pixels;
  for (int32_t it = 0; it < iterations; ++it) {
    HorizontalPass(src, scratch.pixels, side, rx, gain, clamp);
    VerticalPass(scratch.pixels, out->pixels, side, ry, gain, clamp);
    src = out->pixels;
  }
}

}  // namespace drux
