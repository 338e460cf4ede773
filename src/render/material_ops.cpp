// material_ops - "Material" and "Set Material".
#include <cstdint>
#include <vector>

#include "bitmap/texture.h"
#include "engine/exec_context.h"
#include "foundation/color.h"
#include "gl/extensions.h"
#include "mesh/exec_util.h"
#include "mesh/object_list.h"
#include "render/core/material.h"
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
  kBlend,  // then the render-state block (RenderStateFromSlots)
};

void GiveMaterial(KBaseObject& o, const KMaterial& m) {
  if (!o.material) o.material.reset(new KMaterial);
  o.material->CopyFrom(m);
}
}  // namespace

KObjectList* RefreshFromSingleObjectInput() {
  InitGLExtensions();
  KExecContext& c = ExecContext();
  KObjectList* out = OutputList();
  if (out == nullptr || c.objectInputs.size() != 1 || c.objectInputs[0] == nullptr) return nullptr;
  out->SyncFrom(*static_cast<KObjectList*>(c.objectInputs[0]), kCopyAttributes);
  return out;
}

void TexturesFromInputs(KTextureProxy& proxy) {
  const std::vector<KOutputObject*>& inputs = ExecContext().textureInputs;
  for (size_t i = 0; i < inputs.size() && i < 8; ++i) {
    proxy.setTexture(static_cast<KTexture*>(inputs[i]), static_cast<int>(i));
  }
}

KRenderState RenderStateFromSlots(int first) {
  const KExecContext& c = ExecContext();
  KRenderState r;
  r.blend = c.Int(first);
  r.depthTest = c.Int(first + 1) != 0;
  r.depthWrite = c.Int(first + 2) != 0;
  r.culling = c.Int(first + 3);
  r.wireframe = c.Int(first + 4) != 0;
  r.alphaTest = c.Int(first + 5);
  r.alphaThreshold = static_cast<float>(c.Int(first + 6)) / 255.0f;
  return r;
}

void ExecMaterial() {
  KObjectList* out = RefreshFromSingleObjectInput();
  if (out == nullptr) return;
  const KExecContext& c = ExecContext();
  KMaterial m;
  TexturesFromInputs(m);
  m.ambient = ColorToRGBA(c.Color(kAmbient));
  m.diffuse = ColorToRGBA(c.Color(kDiffuse));
  m.specular = ColorToRGBA(c.Color(kSpecular));
  m.specularExponent = c.Int(kSpecularExponent);
  m.diffuse.w = static_cast<float>(255 - c.Int(kTransparency)) / 255.0f;
  m.lightMode = c.Int(kLightMode);
  static_cast<KRenderState&>(m) = RenderStateFromSlots(kBlend);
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
