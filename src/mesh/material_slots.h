// material_slots - how a scene object owns its material and shader material.
//
// KMaterial (materials) and KShader (shader materials, including the super shader) are defined by
// the render subsystem. Objects hold them as incomplete types and reach their lifetime and copy
// operations through hooks that the render subsystem installs at start-up; shader materials sit
// above the meshes, so drawing with one goes through hooks as well (KMaterial itself lives in the
// render core below the meshes and is called directly). Until a hook is installed no such
// object can exist, and the hook is never called.
#pragma once

#include <memory>

namespace drux {

class KMaterial;
class KShader;
class KTextureProxy;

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

  // Drawing with a shader material (KObject::Draw). Apply and unapply bracket one draw like
  // KMaterial::Apply / Unapply.
  void (*applyShader)(KShader& shader, int pass) = nullptr;
  void (*unapplyShader)(KShader& shader) = nullptr;
  // The shader material's texture slots (its KTextureProxy part).
  const KTextureProxy* (*shaderTextures)(const KShader& shader) = nullptr;
  // Vertex attribute locations of the tangent and the bitangent in the linked program; -1 for
  // one the program does not have.
  void (*tangentAttributeLocations)(const KShader& shader, int& tangent, int& bitangent) = nullptr;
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
