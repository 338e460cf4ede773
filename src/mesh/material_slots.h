// material_slots - how a scene object owns its material and shader material.
//
// KMaterial lives in the render core, below the meshes: objects own, copy and apply it directly.
// Shader materials (KShader and the super shader) belong to the render subsystem, which sits above
// the meshes; objects own and draw them through KShaderMaterial, which those classes implement.
#pragma once

#include <memory>

#include "render/core/material.h"

namespace drux {

class KShaderMaterial {
 public:
  virtual ~KShaderMaterial() = default;

  // Makes `destination` a copy of this shader material. A destination of the same concrete type
  // is kept and takes the values (what it has built itself, such as a linked program, stays); any
  // other is replaced by a new one of this type.
  virtual void CopyInto(std::unique_ptr<KShaderMaterial>& destination) const = 0;

  // Apply and Unapply bracket one draw, like KMaterial::Apply / Unapply.
  virtual void Apply(int pass) = 0;
  virtual void Unapply() = 0;

  // The eight texture slots.
  virtual const KTextureProxy& Textures() const = 0;
  // The UV channel index a tangent-space shader reads, or -1.
  virtual int TangentChannel() const = 0;
  // Vertex attribute locations of the tangent and the bitangent in the linked program; -1 for
  // one the program does not have.
  virtual void TangentAttributeLocations(int& tangent, int& bitangent) const = 0;
};

using KMaterialPtr = std::unique_ptr<KMaterial>;
using KShaderPtr = std::unique_ptr<KShaderMaterial>;

}  // namespace drux
