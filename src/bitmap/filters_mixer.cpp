// filters_mixer - Mixer: combines all bitmap inputs into the first, by one of 16 blend types.
//
// The output starts as a copy of the first input (Type 6 then clears its alpha); each further
// input is combined into it in input order. Types outside 0..15 combine nothing. Rows are shared
// out on the work pool; each pixel still meets its inputs in input order.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "engine/param_slots.h"

namespace drux {

namespace {

void Combine(int type, float* o, const float* n, float extraInputs) {
  switch (type) {
    case 0:
      for (int c = 0; c < 4; ++c) o[c] = o[c] + n[c];
      break;
    case 1:
      for (int c = 0; c < 4; ++c) o[c] = o[c] - n[c];
      break;
    case 2:
      for (int c = 0; c < 4; ++c) o[c] = o[c] * n[c];
      break;
    case 3:
      for (int c = 0; c < 4; ++c)
        o[c] = o[c] < 0.5f ? o[c] + o[c] * n[c] : 1.0f - (1.0f - o[c]) * (1.0f - n[c]);
      break;
    case 4:
      for (int c = 0; c < 4; ++c) o[c] = o[c] + (1.0f - o[c]) * n[c];
      break;
    case 5:
      for (int c = 0; c < 4; ++c) o[c] = o[c] - o[c] * n[c];
      break;
    case 6:
      for (int c = 0; c < 4; ++c) o[c] = n[c] < o[c] ? n[c] : o[c];
      break;
    case 7:
      for (int c = 0; c < 4; ++c) o[c] = n[c] > o[c] ? n[c] : o[c];
      break;
    case 8:
      for (int c = 0; c < 3; ++c) o[c] = n[3] * o[c] + (1.0f - n[3]) * n[c];
      break;
    case 9:
      for (int c = 0; c < 3; ++c) o[c] = o[3] * o[c] + (1.0f - o[3]) * n[c];
      break;
    case 10:
      for (int c = 0; c < 3; ++c) o[c] = o[c] * (1.0f - n[3]) + n[c];
      break;
    case 11:
      for (int c = 0; c < 3; ++c) o[c] = o[c] * (1.0f - o[3]) + n[c];
      break;
    case 12:
      o[3] = o[3] + n[3] / extraInputs;
      break;
    case 13:
      for (int c = 0; c < 4; ++c) o[c] = (o[c] - 0.5f) * (2.0f * n[c]) + 0.5f;
      break;
    case 14: {
      KHsv hsv = rgbToHsv(o[0], o[1], o[2]);
      float h = hsv.h + Luminance(n) * 360.0f;
      h = h - 360.0f * std::floor(h / 360.0f);
      KRgb rgb = hsvToRgb(h, hsv.s, hsv.v);
      o[0] = rgb.r, o[1] = rgb.g, o[2] = rgb.b;
      break;
    }
    case 15: {
      KHsv hsv = rgbToHsv(o[0], o[1], o[2]);
      float s = hsv.s + Luminance(n) * 2.0f - 1.0f;
      KRgb rgb = hsvToRgb(hsv.h, s < 0.0f ? 0.0f : s, hsv.v);
      o[0] = rgb.r, o[1] = rgb.g, o[2] = rgb.b;
      break;
    }
    default:
      break;
  }
}

}  // namespace

void ExecMixer() {
  namespace P = params::Mixer;
  const KBitmap* first = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const int type = ExecContext().Int(P::kType);
  const int count = BitmapInputCount();
  const float extraInputs = static_cast<float>(count - 1);
  const int64_t side = out->side;
  SplitRows(side, [&](int64_t y0, int64_t y1) {
    const int64_t p0 = y0 * side, p1 = y1 * side;
    std::memcpy(out->pixels + p0 * 4, first->pixels + p0 * 4, static_cast<size_t>(p1 - p0) * 16);
    if (type == 6)
      for (int64_t i = p0; i < p1; ++i) out->pixels[i * 4 + 3] = 0.0f;
    for (int n = 1; n < count; ++n) {
      const KBitmap* b = InputBitmap(n);
      if (b == nullptr || b->side != side) continue;  // an empty input adds nothing
      for (int64_t i = p0; i < p1; ++i)
        Combine(type, out->pixels + i * 4, b->pixels + i * 4, extraInputs);
    }
  });
}

}  // namespace drux
