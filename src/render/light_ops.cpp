// light_ops - "Light inf.", "Light local" and "Spotlight".
//
// Each fills its operator's persistent KLight (the output is kept between executions, so every
// field an operator owns is written on every execution). The Ambient and Specular parameters of
// the first two are registered but unused: a light has one colour for all three terms.
#include <algorithm>

#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "foundation/color.h"
#include "render/core/light.h"
#include "render/operators.h"

namespace drux {

namespace {
KLight* OutputLight() {
  return static_cast<KLight*>(ExecContext().outputLight);
}
}  // namespace

void ExecLightInf() {
  namespace P = params::LightInf;
  KLight* l = OutputLight();
  if (l == nullptr) return;
  const KExecContext& c = ExecContext();
  // Azimuth and Elevation are tenths of a degree; elevation is measured from +Z.
  KVector4 d = directionFromAngles(static_cast<float>(c.Int(P::kAzimuth)) / 10.0f,
                                   static_cast<float>(c.Int(P::kElevation)) / 10.0f);
  d.w = 0.0f;
  l->SetPosition(d);
  l->color = ColorToRGBA(c.Color(P::kDiffuse));
  l->attenuation = 0.0f;
  l->shadowOpacity = static_cast<float>(c.Int(P::kShadowOpacity)) / 255.0f;
}

void ExecLightLocal() {
  namespace P = params::LightLocal;
  KLight* l = OutputLight();
  if (l == nullptr) return;
  const KExecContext& c = ExecContext();
  const KVector3 p = c.Vector(P::kPosition);
  l->color = ColorToRGBA(c.Color(P::kDiffuse));
  l->SetPosition({p.x, p.y, p.z, 1.0f});
  l->attenuation = static_cast<float>(c.Int(P::kAttenuation)) * 0.001f;  // thousandths
  l->shadowOpacity = static_cast<float>(c.Int(P::kShadowOpacity)) / 255.0f;
  l->shadowScissor = c.Int(P::kShadowScissor) != 0;
}

void ExecSpotlight() {
  namespace P = params::Spotlight;
  KLight* l = OutputLight();
  if (l == nullptr) return;
  const KExecContext& c = ExecContext();
  l->color = ColorToRGBA(c.Color(P::kColor));
  const float multiplier = c.Float(P::kMultiplier);
  l->multiplier = multiplier > 0.0001f ? multiplier : 0.0001f;
  const KVector3 p = c.Vector(P::kPosition);
  l->SetPosition({p.x, p.y, p.z, 1.0f});
  const KVector3 d = Normalized(c.Vector(P::kDirection));
  l->spotDirection = {d.x, d.y, d.z, 0.0f};
  // Below 90 degrees so the light stays a spotlight; above 0 so the exponent's ratio exists.
  float beam = std::min(c.Float(P::kSpotBeamAngle), 89.99f);
  if (!(beam > 0.01f)) beam = 0.01f;
  float cutoff = std::min(c.Float(P::kSpotCutoffAngle), 89.99f);
  if (!(cutoff > 0.02f)) cutoff = 0.02f;
  l->attenuation = static_cast<float>(c.Int(P::kAttenuation)) * 0.001f;
  l->shadowOpacity = static_cast<float>(c.Int(P::kShadowOpacity)) / 255.0f;
  l->shadowScissor = c.Int(P::kShadowScissor) != 0;
  if (cutoff <= beam) beam = cutoff - 0.01f;
  l->beamAngle = beam;
  l->cutoffAngle = cutoff;
}

}  // namespace drux
