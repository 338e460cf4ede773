// material_slots - how a scene object owns its material and shader material.
//
// KMaterial (materials) and KShader (shader materials, including the super shader) are defined by
// the render subsystem, which depends on this one, so objects hold them as incomplete types and
// reach their lifetime and copy operations through hooks that the render subsystem installs at
// start-up. Until then no material can exist, and the hooks are never called.
#pragma once

#include <memory>

namespace drux {

class KMaterial;
class KShader;

struct KMaterialHooks {
  void (*destroyMaterial)(KMaterial*) = nullptr;
  // A new material with the source's values (KMaterial::CopyFrom).
  KMaterial* (*cloneMaterial)(const KMaterial& source) = nullptr;
  void (*destroyShader)(KShader*) = nullptr;
  // True when both shader materials are of the same concrete type.
  bool (*sameShaderType)(const KShader& a, const KShader& b) = nullptr;
  // A new shader material of the source's type (not yet copied).
  KShader* (*newShaderLike)(const KShader& source) = nullptr;
  // Copies the source's values into a destination of the same type.
  void (*copyShader)(KShader& destination, const KShader& source) = nullptr;
  // The UV channel index a tangent-space shader reads, or -1.
  int (*tangentChannel)(const KShader& shader) = nullptr;
};

KMaterialHooks& MaterialHooks();

struct KMaterialDeleter {
  void operator()(KMaterial* m) const;
};
struct KShaderDeleter {
  void operator()(KShader* s) const;
};
using KMaterialPtr = std::unique_ptr<KMaterial, KMaterialDeleter>;
using KShaderPtr = std::unique_ptr<KShader, KShaderDeleter>;

}  // namespace drux
