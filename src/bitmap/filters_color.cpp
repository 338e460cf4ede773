// filters_color - per-pixel colour filters: Brightness / Contrast, Clamp, Colorize, Color Var,
// Hue / Saturation, Posterize, Solarize, Tone Map.
//
// Each reads the first input and writes every pixel of an output of the same side. Degenerate
// parameters never produce NaN or infinity (Posterize level 0, Colorize weight 255, Tone Map on a
// black image); see each section. Pixels are independent, so they are shared out on the work
// pool by rows; Tone Map's average stays one sum in pixel order.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "engine/param_slots.h"

namespace drux {

namespace {

// Runs fn(src, dst) over every pixel of the first input into a fresh output of its side.
template <typename Fn>
void ForEachPixel(Fn fn) {
  const KBitmap* in = InputBitmap(0);
  KBitmap* out = AllocateFilterOutput();
  if (out == nullptr) return;
  const float* s = in->pixels;
  float* d = out->pixels;
  const int64_t side = out->side;
  SplitRows(side, [&](int64_t y0, int64_t y1) {
    for (int64_t i = y0 * side; i < y1 * side; ++i) fn(s + i * 4, d + i * 4);
  });
}

template <typename Fn>
void ForEachFloat(Fn fn) {
  ForEachPixel([&](const float* s, float* d) {
    for (int c = 0; c < 4; ++c) d[c] = fn(s[c]);
  });
}

}  // namespace

// [SECTION] Brightness / Contrast
//
// v -> k (v^(1/gamma) - 0.5) + offset for all four floats; negative results become 0. A negative
// value under a fractional power has no real result; it is treated like a negative result (0)
// instead of passing NaN on.

void ExecBrightnessContrast() {
  namespace P = params::BrightnessContrast;
  KExecContext& ctx = ExecContext();
  const float k = static_cast<float>(ctx.Int(P::kContrast)) / 50.0f;
  const float b = static_cast<float>(ctx.Int(P::kBrightness)) / 127.0f - 1.0f;
  const float offset = k < 1.0f ? b + 0.5f : k * b + 0.5f;
  float gamma = ctx.Float(P::kGamma);
  gamma = gamma == gamma ? std::clamp(gamma, 0.001f, 10.0f) : 1.0f;
  const float e = 1.0f / gamma;
  ForEachFloat([&](float v) {
    float p = e == 1.0f ? v : std::pow(v, e);  // pow(v, 1) is v exactly
    float r = k * (p - 0.5f) + offset;
    return r >= 0.0f ? r : 0.0f;
  });
}

// [SECTION] Clamp
//
// Pixels whose luminance lies inside (Type 1) or outside (Type 0) the range are kept; the others
// become the colour with alpha 0.

void ExecClamp() {
  namespace P = params::Clamp;
  KExecContext& ctx = ExecContext();
  const KVector4 c = ColorParam(ctx.Color(P::kColor));
  const float lo = static_cast<float>(ctx.Int(P::kMin)) / 255.0f;
  const float hi = static_cast<float>(ctx.Int(P::kMax)) / 255.0f;
  const bool inside = ctx.Int(P::kType) != 0;
  ForEachPixel([&](const float* s, float* d) {
    float l = Luminance(s);
    bool keep = inside ? (lo < l && l < hi) : !(lo <= l && l <= hi);
    if (keep) {
      std::copy(s, s + 4, d);
    } else {
      d[0] = c.x, d[1] = c.y, d[2] = c.z, d[3] = 0.0f;
    }
  });
}

// [SECTION] Colorize
//
// Luminance blends dark -> middle below the weight and middle -> light above it. A weight of 255
// or more would divide by 1 - w = 0; it is held at 254, the largest registered value.

void ExecColorize() {
  namespace P = params::Colorize;
  KExecContext& ctx = ExecContext();
  const KVector4 dark = ColorParam(ctx.Color(P::kDarkColor));
  const KVector4 mid = ColorParam(ctx.Color(P::kMiddleColor));
  const KVector4 light = ColorParam(ctx.Color(P::kLightColor));
  const float w = static_cast<float>(std::min(ctx.Int(P::kWeight), 254)) / 255.0f;
  ForEachPixel([&](const float* s, float* d) {
    float l = std::max(Luminance(s), 0.0f);
    float wd, wm, wl;
    if (l < w) {
      wd = (w - l) / w, wm = l / w, wl = 0.0f;
    } else {
      wd = 0.0f, wm = ((1.0f - w) - (l - w)) / (1.0f - w), wl = (l - w) / (1.0f - w);
    }
    d[0] = dark.x * wd + mid.x * wm + light.x * wl;
    d[1] = dark.y * wd + mid.y * wm + light.y * wl;
    d[2] = dark.z * wd + mid.z * wm + light.z * wl;
    d[3] = s[3];
  });
}

// [SECTION] Color Var
//
// RGB -> M^-1 (M rgb + o), with M the fixed symmetric matrix below and o the three offsets.

void ExecColorVar() {
  namespace P = params::ColorVar;
  KExecContext& ctx = ExecContext();
  const float o[3] = {static_cast<float>(ctx.Int(P::kGreenMangenta)) / 127.0f - 1.0f,
                      static_cast<float>(ctx.Int(P::kYellowBlue)) / 127.0f - 1.0f,
                      static_cast<float>(ctx.Int(P::kBlackWhite)) / 127.0f - 1.0f};
  static constexpr double m[3][3] = {{0.5, -1, 0.5}, {-1, 0, 1.5}, {0.5, 1.5, 1.5}};
  // The inverse by cofactors, in double, rounded once to single.
  double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  float mf[3][3], inv[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      mf[r][c] = static_cast<float>(m[r][c]);
      int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inv[r][c] = static_cast<float>((m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det);
    }
  }
  ForEachPixel([&](const float* s, float* d) {
    float t[3];
    for (int r = 0; r < 3; ++r) t[r] = mf[r][0] * s[0] + mf[r][1] * s[1] + mf[r][2] * s[2] + o[r];
    for (int r = 0; r < 3; ++r) d[r] = inv[r][0] * t[0] + inv[r][1] * t[1] + inv[r][2] * t[2];
    d[3] = s[3];
  });
}

// [SECTION] Hue / Saturation

void ExecHueSaturation() {
  namespace P = params::HueSaturation;
  KExecContext& ctx = ExecContext();
  const float hue = static_cast<float>(ctx.Int(P::kHue));
  const float sat = static_cast<float>(ctx.Int(P::kSaturation)) / 127.0f - 1.0f;
  ForEachPixel([&](const float* s, float* d) {
    KHsv hsv = rgbToHsv(s[0], s[1], s[2]);
    hsv.h = hsv.h + hue;
    if (hsv.h >= 360.0f) hsv.h = hsv.h - 360.0f;
    hsv.s = hsv.s + sat;
    if (hsv.s < 0.0f) hsv.s = 0.0f;
    KRgb rgb = hsvToRgb(hsv.h, hsv.s, hsv.v);
    d[0] = rgb.r, d[1] = rgb.g, d[2] = rgb.b, d[3] = s[3];
  });
}

// [SECTION] Posterize
//
// floor(level v) / level. A level of 0 or below has no steps; it is taken as 1 (two levels)
// rather than dividing by zero.

void ExecPosterize() {
  namespace P = params::Posterize;
  const float level = static_cast<float>(std::max(ExecContext().Int(P::kLevel), 1));
  ForEachFloat([&](float v) { return std::floor(level * v) / level; });
}

// [SECTION] Solarize

void ExecSolarize() {
  namespace P = params::Solarize;
  const float t = static_cast<float>(ExecContext().Int(P::kAmount)) / 255.0f;
  ForEachFloat([&](float v) {
    float r = t > v ? 2.0f * v : 2.0f * (1.0f - v);
    return r < 0.0f ? 0.0f : r;
  });
}

// [SECTION] Tone Map
//
// Reinhard-style: l = luminance * MidZone / average luminance, RGB *= l / (l + 1). The average
// is summed in double (a float sum of millions of pixels stalls). An image with no light (average
// 0) or a factor that is not finite leaves RGB multiplied by 0 instead of NaN.

void ExecToneMap() {
  namespace P = params::ToneMap;
  const float midZone = ExecContext().Float(P::kMidZone);
  const KBitmap* in = InputBitmap(0);
  if (in == nullptr || OutputBitmap() == nullptr) return;
  double total = 0.0;
  for (int64_t i = 0; i < in->pixelCount; ++i) total += Luminance(in->pixels + i * 4);
  const float avg = static_cast<float>(total / static_cast<double>(in->pixelCount));
  ForEachPixel([&](const float* s, float* d) {
    float l = Luminance(s) * midZone / avg;
    float c = l / (l + 1.0f);
    if (!std::isfinite(c)) c = 0.0f;
    d[0] = s[0] * c, d[1] = s[1] * c, d[2] = s[2] * c, d[3] = s[3];
  });
}

}  // namespace drux
