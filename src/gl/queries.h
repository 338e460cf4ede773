// queries - reading matrices and the viewport back from GL, and pushing object transforms.
#pragma once

#include "foundation/math.h"

namespace drux {

// The third and fourth viewport values.
void GetViewportSize(int& width, int& height);
// The modelview's upper 3x3 and translation column.
KMatrix34 GetModelviewTransform();
// -R^T t of the modelview: the camera position in the current model coordinates, w = 1.
KVector4 GetEyePosition();
// projection x modelview, column-major.
void GetModelviewProjection(float out[16]);
// The planes of the current perspective projection.
void GetFrustumExtents(float& left, float& right, float& bottom, float& top, float& nearPlane,
                       float& farPlane);
// Optionally pushes the current matrix, then multiplies the transform onto it.
void PushTransform(const KMatrix34& transform, bool push);

}  // namespace drux
