// generators_sky - sky: the Hosek-Wilkie analytic sky (2012, spectral form) seen from below, the
// zenith in the centre of the bitmap and the horizon on the inscribed circle.
//
// Red, green and blue are the model's spectral channels 320, 360 and 400 nm (not a colour
// conversion; stored projects look this way), each 0.1 x radiance. The model state per channel
// is cooked once per execution from the published datasets (hosek_wilkie_spectral.cpp) in
// double precision, like the published model; the per-pixel evaluation is single precision.
//
// Guards beyond the plain formula: turbidity is held to the datasets' 1..10 (below 1 the lower
// level would index before the data), a negative elevation to 0 (its cube root is undefined),
// cos(gamma) to [-1, 1] and cos(theta) to at least 0 before their roots; pixels outside the
// horizon circle (the corners) are black with alpha 1.
//
// Rows are shared out on the work pool; the cooked state is read-only by then.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bitmap/hosek_wilkie_spectral.h"
#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "engine/param_slots.h"

namespace drux {

namespace {

struct KSkyChannel {
  float config[9];
  float radiance;
};

// Quintic Bezier over the six elevation control points of one block of `stride` values.
double Bezier(const double* block, int i, int stride, double e) {
  const double w[6] = {std::pow(1.0 - e, 5.0),
                       5.0 * std::pow(1.0 - e, 4.0) * e,
                       10.0 * std::pow(1.0 - e, 3.0) * std::pow(e, 2.0),
                       10.0 * std::pow(1.0 - e, 2.0) * std::pow(e, 3.0),
                       5.0 * (1.0 - e) * std::pow(e, 4.0),
                       std::pow(e, 5.0)};
  double sum = 0.0;
  for (int k = 0; k < 6; ++k) sum += w[k] * block[i + k * stride];
  return sum;
}

// One value (`stride` 9 for the configuration, 1 for the radiance) blended over albedo and the
// two turbidity levels around `turbidity`.
double Cook(const double* data, int i, int stride, double turbidity, double albedo, double e) {
  const int t = static_cast<int>(turbidity);
  const double rem = turbidity - t;
  const int block = 6 * stride;        // one turbidity level
  const int albedoBlock = 10 * block;  // one albedo dataset
  double v = (1.0 - albedo) * (1.0 - rem) * Bezier(data + block * (t - 1), i, stride, e) +
             albedo * (1.0 - rem) * Bezier(data + albedoBlock + block * (t - 1), i, stride, e);
  if (t == 10) return v;
  v += (1.0 - albedo) * rem * Bezier(data + block * t, i, stride, e) +
       albedo * rem * Bezier(data + albedoBlock + block * t, i, stride, e);
  return v;
}

KSkyChannel CookChannel(int channel, double turbidity, double albedo, double elevation) {
  const double e = std::pow(elevation / (3.14159265358979323846 / 2.0), 1.0 / 3.0);
  KSkyChannel c;
  for (int i = 0; i < 9; ++i)
    c.config[i] =
        static_cast<float>(Cook(kHosekSpectralCoefficients[channel], i, 9, turbidity, albedo, e));
  c.radiance =
      static_cast<float>(Cook(kHosekSpectralRadiances[channel], 0, 1, turbidity, albedo, e));
  return c;
}

float Radiance(const KSkyChannel& c, float cosTheta, float gamma, float cosGamma, float zenith) {
  const float* k = c.config;
  float expM = std::exp(k[4] * gamma);
  float rayM = cosGamma * cosGamma;
  float mieM =
      (1.0f + cosGamma * cosGamma) / std::pow(1.0f + k[8] * k[8] - 2.0f * k[8] * cosGamma, 1.5f);
  return c.radiance * (1.0f + k[0] * std::exp(k[1] / (cosTheta + 0.01f))) *
         (k[2] + k[3] * expM + k[5] * rayM + k[6] * mieM + k[7] * zenith);
}

}  // namespace

void ExecSky() {
  namespace P = params::Sky;
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out == nullptr) return;
  const int64_t side = out->side;
  float elevation = ctx.Float(P::kSolarElevation);
  float turbidity = ctx.Float(P::kTurbidity);
  float albedo = ctx.Float(P::kGPRed);
  elevation = elevation > 0.0f ? elevation : 0.0f;  // NaN as well
  turbidity = turbidity == turbidity ? std::clamp(turbidity, 1.0f, 10.0f) : 1.0f;
  albedo = albedo == albedo ? albedo : 0.0f;

  KSkyChannel channels[3];
  for (int c = 0; c < 3; ++c) channels[c] = CookChannel(c, turbidity, albedo, elevation);
  const float sinE = std::sin(elevation), cosE = std::cos(elevation);
  constexpr float kHalfPi = 1.57079633f;
  const float fside = static_cast<float>(side);
  SplitRows(side, [&](int64_t r0, int64_t r1) {
    for (int64_t r = r0; r < r1; ++r) {
      const float v = 2.0f * static_cast<float>(r) / fside - 1.0f;
      float* d = out->row(r);
      for (int64_t s = 0; s < side; ++s) {
        const float u = 2.0f * static_cast<float>(s) / fside - 1.0f;
        const float rho2 = u * u + v * v;
        float* p = d + s * 4;
        if (rho2 > 1.0f) {
          p[0] = p[1] = p[2] = 0.0f, p[3] = 1.0f;
          continue;
        }
        const float rho = std::sqrt(rho2);
        const float theta = rho * kHalfPi;
        const float oneMinus = 1.0f - rho * rho;
        const float w = oneMinus < 0.00001f ? 0.0f : std::sqrt(oneMinus);
        const float cosGamma = std::clamp(w * sinE + v * cosE, -1.0f, 1.0f);
        const float gamma = std::acos(cosGamma);
        const float cosTheta = std::max(std::cos(theta), 0.0f);
        const float zenith = std::sqrt(cosTheta);
        for (int c = 0; c < 3; ++c)
          p[c] = 0.1f * Radiance(channels[c], cosTheta, gamma, cosGamma, zenith);
        p[3] = 1.0f;
      }
    }
  });
}

}  // namespace drux
