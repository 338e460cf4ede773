// frustum - see frustum.h. Planes by the row-combination method on N = projection x modelview.
#include "render/core/frustum.h"

#include <cmath>

#include "gl/gl.h"
#include "gl/queries.h"

namespace drux {

void KFrustum::FromMatrix(const float n[16]) {
  enabled = true;
  // Plane 2k - 1 / 2k pairs: row 3 minus / plus row k (k = 0, 1, 2), columns at n[4 * c + r].
  for (int k = 0; k < 3; ++k) {
    for (int s = 0; s < 2; ++s) {
      const float sign = s == 0 ? -1.0f : 1.0f;
      KVector4& p = planes[2 * k + s];
      p.x = n[3] + sign * n[0 + k];
      p.y = n[7] + sign * n[4 + k];
      p.z = n[11] + sign * n[8 + k];
      p.w = n[15] + sign * n[12 + k];
      const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
      // A degenerate projection has no direction to normalise; leave the plane as it is rather
      // than fill it with NaN, which would cull everything.
      if (len > 0.0f) p = p * (1.0f / len);
    }
  }
}

void KFrustum::FromCurrentMatrices() {
  float n[16];
  GetModelviewProjection(n);
  FromMatrix(n);
}

float KFrustum::TestSphere(const KVector4& centre, float radius) const {
  if (!enabled) return 1.0f;
  for (const KVector4& p : planes) {
    if (p.x * centre.x + p.y * centre.y + p.z * centre.z + p.w <= -radius) return 0.0f;
  }
  return 1.0f;
}

}  // namespace drux
