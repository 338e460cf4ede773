// filters_dither - Dithering: error diffusion to BitDepth bits per channel (Floyd-Steinberg or
// Jarvis-Judice-Ninke).
//
// Red, green and blue are quantised pixel by pixel in row order; each error goes to pixels not
// yet visited of the same channel. Neighbours are found in the flat pixel array (one pixel = 4
// floats, next row = side pixels), so at a row's end they continue at the other edge of the
// neighbouring row; targets past the end of the array are skipped.
//
// The three channels go through one SSE register (each lane does the scalar steps). The alpha
// lane is carried along and put back from the input at the end: alpha is never dithered.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "engine/param_slots.h"

namespace drux {

namespace {

struct KDitherTap {
  int dx, dy;  // in pixels and rows
  float weight;
};

constexpr KDitherTap kFloydSteinberg[] = {
    {1, 0, 7.0f / 16.0f}, {-1, 1, 3.0f / 16.0f}, {0, 1, 5.0f / 16.0f}, {1, 1, 1.0f / 16.0f}};

constexpr KDitherTap kJarvis[] = {
    {1, 0, 7.0f / 48.0f},  {2, 0, 5.0f / 48.0f}, {-2, 1, 3.0f / 48.0f}, {-1, 1, 5.0f / 48.0f},
    {0, 1, 7.0f / 48.0f},  {1, 1, 5.0f / 48.0f}, {2, 1, 3.0f / 48.0f},  {-2, 2, 1.0f / 48.0f},
    {-1, 2, 3.0f / 48.0f}, {0, 2, 5.0f / 48.0f}, {1, 2, 3.0f / 48.0f},  {2, 2, 1.0f / 48.0f}};

template <size_t N>
void Diffuse(float* px, int64_t pixelCount, int64_t side, int low, const KDitherTap (&taps)[N]) {
  const __m128 k255 = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
  const __m128i lowBits = _mm_set1_epi32(low);
  int64_t offset[N];
  __m128 weight[N];
  for (size_t t = 0; t < N; ++t) {
    offset[t] = taps[t].dx + taps[t].dy * side;
    weight[t] = _mm_set1_ps(taps[t].weight);
  }
  for (int64_t i = 0; i < pixelCount; ++i) {
    float* p = px + i * 4;
    __m128 v = _mm_loadu_ps(p);
    // q = trunc(clamp(v * 255, 0, 255)); max(x, 0) yields 0 for NaN, so q is always defined.
    __m128 scaled = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, k255), zero), k255);
    __m128i q = _mm_cvttps_epi32(scaled);
    __m128 quant = _mm_div_ps(_mm_cvtepi32_ps(_mm_or_si128(q, lowBits)), k255);
    __m128 isZero = _mm_castsi128_ps(_mm_cmpeq_epi32(q, _mm_setzero_si128()));
    quant = _mm_andnot_ps(isZero, quant);  // a level of 0 stays 0, without the low bits
    __m128 err = _mm_sub_ps(v, quant);
    _mm_storeu_ps(p, quant);
    for (size_t t = 0; t < N; ++t) {
      int64_t j = i + offset[t];
      if (j >= pixelCount) continue;
      float* q2 = px + j * 4;
      _mm_storeu_ps(q2, _mm_add_ps(_mm_loadu_ps(q2), _mm_mul_ps(err, weight[t])));
    }
  }
}

}  // namespace

void ExecDithering() {
  namespace P = params::Dithering;
  KExecContext& ctx = ExecContext();
  const KBitmap* in = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  std::memcpy(out->pixels, in->pixels, static_cast<size_t>(out->floatCount) * 4);
  const int keep = std::clamp(ctx.Int(P::kBitDepth), 1, 7);
  const int low = 255 >> keep;
  if (ctx.Int(P::kAlgorithm) == 1)
    Diffuse(out->pixels, out->pixelCount, out->side, low, kJarvis);
  else
    Diffuse(out->pixels, out->pixelCount, out->side, low, kFloydSteinberg);
  for (int64_t i = 0; i < out->pixelCount; ++i) out->pixels[i * 4 + 3] = in->pixels[i * 4 + 3];
}

}  // namespace drux
