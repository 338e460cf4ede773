// object_draw - see object_draw.h.
#include "mesh/object_draw.h"

#include "gl/gizmos.h"
#include "gl/gl.h"
#include "render/core/material.h"

namespace drux {

KMaterial& ObjectDefaultMaterial() {
  static KMaterial* material = new KMaterial;  // lives to the end of the process
  return *material;
}

// Tries the object's own material, then its shader, then the shared default; the returned tag must
// be handed to UnapplyObjectMaterial so the same one is unapplied.
KAppliedMaterial ApplyObjectMaterial(KBaseObject& object, int pass) {
  if (object.material) {
    object.material->Apply(pass);
    return KAppliedMaterial::kMaterial;
  }
  if (object.shader) {
    object.shader->Apply(pass);
    return KAppliedMaterial::kShader;
  }
  ObjectDefaultMaterial().Apply(pass);
  return KAppliedMaterial::kDefault;
}

// If the object's material or shader was cleared after applying, nothing is unapplied for that
// tag; kNone does nothing.
void UnapplyObjectMaterial(KBaseObject& object, KAppliedMaterial applied) {
  switch (applied) {
    case KAppliedMaterial::kMaterial:
      if (object.material) object.material->Unapply();
      break;
    case KAppliedMaterial::kShader:
      if (object.shader) object.shader->Unapply();
      break;
    case KAppliedMaterial::kDefault:
      ObjectDefaultMaterial().Unapply();
      break;
    case KAppliedMaterial::kNone:
      break;
  }
}

void DrawWorldBox(const KBounds& b) {
  // A fresh unlit green material per call, applied for pass 0 and unapplied after the lines.
  KMaterial m = UnlitMaterial({0, 1, 0, 1});
  m.Apply(0);
  const KVector4 &lo = b.worldMin, &hi = b.worldMax;
  // Bit 0 of i picks x from the max, bit 1 y, bit 2 z; i = 5 (101) gives (hi.x, lo.y, hi.z), and
  // the loops below draw 8 × 3 / 2 = 12 edges.
  auto corner = [&](int i) {
    return KVector3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
  };
  // Corners differing in one bit share an edge.
  for (int i = 0; i < 8; ++i)
    for (int bit = 1; bit < 8; bit <<= 1)
      if ((i & bit) == 0) DrawGizmoLine(corner(i), corner(i | bit));
  m.Unapply();
}

void FinishBounds(KBaseObject& object) {
  if (!object.bounds.LocalValid()) {
    object.bounds.localMin = {-1, -1, -1, 0};
    object.bounds.localMax = {1, 1, 1, 0};
  }
  object.bounds.FinishLocal();
  // The qualified name calls the KBaseObject version itself, not any derived override.
  object.KBaseObject::UpdateWorldBounds(0);
}

}  // namespace drux
