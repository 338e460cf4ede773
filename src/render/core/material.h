// material - KMaterial: the fixed-function lighting material (ambient, diffuse, specular,
// shininess) plus eight texture slots plus a render state. Objects own theirs
// (mesh/material_slots.h); the texture slots point at textures owned by the texture operators.
#pragma once

#include "bitmap/texture.h"
#include "foundation/math.h"
#include "render/core/render_state.h"

namespace drux {

class KMaterial : public KTextureProxy, public KRenderState {
 public:
  KMaterial() = default;
  // Every component is initialised, alpha included (ambient and specular alpha 1).
  KVector4 ambient{0, 0, 0, 1};
  KVector4 diffuse{1, 1, 1, 1};
  KVector4 specular{1, 1, 1, 1};
  int specularExponent = 0;
  int lightMode = 2;  // 0 unlit, 1 lit flat, 2 lit smooth

  // Lighting material, shading, render state, then the texture slots.
  void Apply(int pass);
  // Lighting off, smooth shading, white, KRenderState::Reset, texture slots unbound 7..0.
  void Unapply();
  void CopyFrom(const KMaterial& other);
};

// An unlit material of one colour: the debugging shapes, the shadow darkening, quads.
KMaterial UnlitMaterial(const KVector4& rgba);

}  // namespace drux
