// light - KLight, the record a light operator outputs and scenes and shadow volumes read.
//
// Units as the operators convert them: attenuation is the linear factor (the parameter in
// thousandths), colours are floats 0..1, w of position is 1 for a positioned light and 0 for a
// directional one (x, y, z then point toward the light).
#pragma once

#include "engine/output.h"
#include "foundation/math.h"

namespace drux {

class KLight : public KOutputObject {
 public:
  KVector4 color;
  float multiplier = 1;
  KVector4 position;
  float attenuation = 0;
  KVector4 spotDirection;
  float beamAngle = 90;
  float cutoffAngle = 90;  // a spotlight below 90
  bool moved = true;       // shadow volumes are rebuilt while set
  float shadowOpacity = 0;
  bool shadowScissor = false;

  void SetPosition(const KVector4& v) {
    position = v;
    moved = true;
  }
  // The largest float without attenuation, else 1 / sqrt(attenuation * 0.023529412).
  float Range() const;
  // GL_SPOT_EXPONENT of a spotlight: 128 t^4 with t = 1 - beamAngle / cutoffAngle in [0, 1].
  float SpotExponent() const;
  // GL_LIGHT0 + index; indices outside 0..7 are ignored (the fixed pipeline has eight lights).
  void ApplyToGL(int index) const;
};

inline constexpr float kSmallestNormal = 1.1754944e-38f;

}  // namespace drux
