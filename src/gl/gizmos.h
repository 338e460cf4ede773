// gizmos - debugging and gizmo shapes, drawn in the current matrix (object and list drawing).
#pragma once

#include "foundation/math.h"

namespace drux {

void DrawSkyCube();
void DrawGizmoSphere();    // radius 0.5, 24 x 24
void DrawGizmoCylinder();  // radius 1, height 1, centred on z = 0
void DrawGizmoLine(const KVector3& a, const KVector3& b);

}  // namespace drux
