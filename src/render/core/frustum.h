// frustum - KFrustum, the six view planes objects are culled against by their bounding spheres.
#pragma once

#include "foundation/math.h"

namespace drux {

class KFrustum {
 public:
  bool enabled = false;
  KVector4 planes[6];  // (a, b, c, d), (a, b, c) of length 1

  // Planes from N = projection x modelview, column-major.
  void FromMatrix(const float n[16]);
  // Reads both matrices from GL.
  void FromCurrentMatrices();
  // 1 when the sphere may be visible, 0 when it lies wholly behind a plane.
  float TestSphere(const KVector4& centre, float radius) const;
};

// A null or disabled frustum sees everything.
inline bool SphereVisible(const KFrustum* f, const KVector4& centre, float radius) {
  return f == nullptr || f->TestSphere(centre, radius) != 0.0f;
}

}  // namespace drux
