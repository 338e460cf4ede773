// material_ops - "Material" and "Set Material".
#include <cstdint>

#include "app/gl_extensions.h"
#include "bitmap/texture.h"
#include "engine/exec_context.h"
#include "foundation/color.h"
#include "mesh/exec_util.h"
#include "mesh/object_list.h"
#include "render/material.h"
#include "render/operators.h"

namespace drux {

namespace {
// Material parameter slots.
enum : int {
  kAmbient,
  kDiffuse,
  kSpecular,
  kSpecularExponent,
  kTransparency,
  kLightMode,
  kBlend,
  kDepthTest,
  kDepthWrite,
  kCulling,
  kWireframe,
  kAlphaTest,
  kThreshold
};

void GiveMaterial(KBaseObject& o, const KMaterial& m) {
  if (!o.material) o.material.reset(new KMaterial);
  o.material->CopyFrom(m);
}
}  // namespace

void ExecMaterial() {
  InitGLExtensions();
  KExecContext& c = ExecContext();
  KObjectList* out = OutputList();
  if (out == nullptr || c.objectInputs.size() != 1 || c.objectInputs[0] == nullptr) return;
  out->SyncFrom(*static_cast<KObjectList*>(c.objectInputs[0]), kCopyAttributes);

  KMaterial m;
  const size_t textures = c.textureInputs.size() < 8 ? c.textureInputs.size() : 8;
  for (size_t i = 0; i < textures; ++i) {
    m.setTexture(static_cast<KTexture*>(c.textureInputs[i]), static_cast<int>(i));
  }
  m.ambient = ColorToRGBA(c.Color(kAmbient));
  m.diffuse = ColorToRGBA(c.Color(kDiffuse));
  m.specular = ColorToRGBA(c.Color(kSpecular));
  m.specularExponent = c.Int(kSpecularExponent);
  m.diffuse.w = static_cast<float>(255 - c.Int(kTransparency)) / 255.0f;
  m.lightMode = c.Int(kLightMode);
  m.blend = c.Int(kBlend);
  m.depthTest = c.Int(kDepthTest) != 0;
  m.depthWrite = c.Int(kDepthWrite) != 0;
  m.culling = c.Int(kCulling);
  m.wireframe = c.Int(kWireframe) != 0;
  m.alphaTest = c.Int(kAlphaTest);
  m.alphaThreshold = static_cast<float>(c.Int(kThreshold)) / 255.0f;
  out->Broadcast([&](KBaseObject& o) { GiveMaterial(o, m); });
}

void ExecSetMaterial() {
  InitGLExtensions();
  KExecContext& c = ExecContext();
  KObjectList* out = OutputList();
  if (out == nullptr || c.objectInputs.size() < 2) return;
  const auto* first = static_cast<KObjectList*>(c.objectInputs[0]);
  const auto* second = static_cast<KObjectList*>(c.objectInputs[1]);
  // An empty second list has no object to take from; leave the output as it was.
  if (first == nullptr || second == nullptr || second->empty()) return;
  const KBaseObject* source = second->At(0);
  if (source == nullptr || (!source->material && !source->shader)) return;

  out->SyncFrom(*first, kCopyAttributes);
  const KMaterialHooks& h = MaterialHooks();
  out->Broadcast([&](KBaseObject& o) {
    if (source->material) GiveMaterial(o, *source->material);
    if (source->shader && h.newShaderLike && h.copyShader) {
      if (!o.shader || !h.sameShaderType || !h.sameShaderType(*o.shader, *source->shader)) {
        o.shader.reset(h.newShaderLike(*source->shader));
      }
      if (o.shader) h.copyShader(*o.shader, *source->shader);
    }
  });
}

}  // namespace drux
