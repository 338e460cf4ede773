// light - KLight::Range and KLight::ApplyToGL.
#include "render/core/light.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gl/gl.h"

namespace drux {

float KLight::Range() const {
  if (attenuation <= kSmallestNormal) return std::numeric_limits<float>::max();
  return 1.0f / std::sqrt(attenuation * 0.023529412f);
}

float KLight::SpotExponent() const {
  if (!(cutoffAngle > 0.0f)) return 0.0f;  // no cone to focus
  const float t = std::clamp(1.0f - beamAngle / cutoffAngle, 0.0f, 1.0f);
  return 128.0f * t * t * t * t;
}

void KLight::ApplyToGL(int index) const {
  // The fixed pipeline has eight light units; GL_LIGHT0 + 8 would name something else entirely.
  if (index < 0 || index > 7) return;
  const GLenum id = GL_LIGHT0 + static_cast<GLenum>(index);
  glEnable(id);
  const KVector4 c = color * multiplier;
  const float rgba[4] = {c.x, c.y, c.z, c.w};
  glLightfv(id, GL_AMBIENT, rgba);
  glLightfv(id, GL_SPECULAR, rgba);
  glLightfv(id, GL_DIFFUSE, rgba);
  glLightf(id, GL_LINEAR_ATTENUATION, attenuation);
  if (cutoffAngle < 90.0f) {
    const float dir[4] = {spotDirection.x, spotDirection.y, spotDirection.z, spotDirection.w};
    glLightf(id, GL_SPOT_CUTOFF, cutoffAngle);
    glLightfv(id, GL_SPOT_DIRECTION, dir);
    glLightf(id, GL_SPOT_EXPONENT, SpotExponent());
  } else {
    glLightf(id, GL_SPOT_CUTOFF, 180.0f);
  }
  // Taken through the modelview current now: the camera's view.
  const float pos[4] = {position.x, position.y, position.z, position.w};
  glLightfv(id, GL_POSITION, pos);
}

}  // namespace drux
