// object_draw - the drawing steps objects share: the material bracket (own material, else shader
// material, else one default material) and the bounding box.
#pragma once

#include "mesh/object.h"

namespace drux {

class KMaterial;

enum class KAppliedMaterial { kNone, kMaterial, kShader, kDefault };

// The process-wide default material of objects without one (made on first use).
KMaterial& ObjectDefaultMaterial();
KAppliedMaterial ApplyObjectMaterial(KBaseObject& object, int pass);
void UnapplyObjectMaterial(KBaseObject& object, KAppliedMaterial applied);
// The world box as green lines (the mesh's bounding-volume overlay).
void DrawWorldBox(const KBounds& bounds);
// The local box made valid (an invalid one becomes [-1, 1]^3), centre and radius, then the world
// box from the object transform.
void FinishBounds(KBaseObject& object);

}  // namespace drux
