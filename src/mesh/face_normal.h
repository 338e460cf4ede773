// face_normal - the unit normal of one triangle, the one formula behind every face normal: the
// normals pass computes it over the faces, the subdivision's last level as it writes them.
//
// The operations and their order are those of KVector4::Length and Normalize on the cross
// product; results go to golden files bit for bit, so both callers share this code.
#pragma once

#include <cmath>

#include "foundation/math.h"

namespace drux {

inline float Length3(float x, float y, float z) {
  return std::sqrt(x * x + y * y + z * z);
}

// (p1 - p0) x (p2 - p0) made unit length, (1, 0, 0) when it has none; its length (close to 1) in
// `length`, which the smoothing-angle test reads.
inline KVector4 UnitFaceNormal(const KVector4& p0, const KVector4& p1, const KVector4& p2,
                               float& length) {
  const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
  const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
  KVector4 n{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx, 0};
  const float l = Length3(n.x, n.y, n.z);
  if (!(l > 0.0f)) {
    n = {1, 0, 0, 0};  // a zero cross product has no direction
  } else {
    const float inv = 1.0f / l;
    n.x *= inv, n.y *= inv, n.z *= inv;
  }
  length = Length3(n.x, n.y, n.z);
  return n;
}

}  // namespace drux
