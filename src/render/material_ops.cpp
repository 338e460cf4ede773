// material_ops - "Material" and "Set Material".
#include <cstdint>
#include <vector>

#include "bitmap/texture.h"
#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "foundation/color.h"
#include "gl/extensions.h"
#include "mesh/exec_util.h"
#include "mesh/object_list.h"
#include "render/core/material.h"
#include "render/operators.h"

namespace drux {

namespace {
// Material parameter slots.
namespace P = params::Material;

// Allocates a material only for an object that has none, then copies into it. Each object ends up
// owning its own copy, and a repeated call reuses the existing allocation.
void GiveMaterial(KBaseObject& o, const KMaterial& m) {
  if (!o.material) o.material.reset(new KMaterial);
  o.material->CopyFrom(m);
}
}  // namespace

// Returns null, leaving the output as it was, when there is no output list or when there is not
// exactly one non-null object input. The output is synced only after these checks pass.
KObjectList* RefreshFromSingleObjectInput() {
  InitGLExtensions();
  KExecContext& c = ExecContext();
  KObjectList* out = OutputList();
  if (out == nullptr || c.objectInputs.size() != 1 || c.objectInputs[0] == nullptr) return nullptr;
  out->SyncFrom(*static_cast<KObjectList*>(c.objectInputs[0]), kCopyAttributes);
  return out;
}

// Texture input i fills slot i. Inputs past the eighth are ignored, and fewer inputs leave the
// higher slots untouched.
void TexturesFromInputs(KTextureProxy& proxy) {
  const std::vector<KOutputObject*>& inputs = ExecContext().textureInputs;
  for (size_t i = 0; i < inputs.size() && i < 8; ++i) {
    proxy.setTexture(static_cast<KTexture*>(inputs[i]), static_cast<int>(i));
  }
}

// Material and Shader end with the same render-state block; the offsets below are Material's
// and hold for Shader (checked here).
namespace {
namespace M = params::Material;
namespace S = params::Shader;
// The offsets are taken from Blend. The static_assert stops the build if Shader's render-state
// block is ever laid out differently from Material's.
constexpr int kDepthTestOffset = M::kDepthTest - M::kBlend;
constexpr int kDepthWriteOffset = M::kDepthWrite - M::kBlend;
constexpr int kCullingOffset = M::kCulling - M::kBlend;
constexpr int kWireframeOffset = M::kWireframe - M::kBlend;
constexpr int kAlphaTestOffset = M::kAlphaTest - M::kBlend;
constexpr int kThresholdOffset = M::kTreshhold - M::kBlend;
static_assert(S::kDepthTest - S::kBlend == kDepthTestOffset &&
              S::kDepthWrite - S::kBlend == kDepthWriteOffset &&
              S::kCulling - S::kBlend == kCullingOffset &&
              S::kWireframe - S::kBlend == kWireframeOffset &&
              S::kAlphaTest - S::kBlend == kAlphaTestOffset &&
              S::kTreshhold - S::kBlend == kThresholdOffset);
}  // namespace

// Any nonzero Int counts as true. colorWrite and stencilWrite keep their defaults (on and off).
// The threshold parameter is in 255ths, so 128 gives an alpha threshold of about 0.502.
KRenderState RenderStateFromSlots(int blendSlot) {
  const KExecContext& c = ExecContext();
  KRenderState r;
  r.blend = c.Int(blendSlot);
  r.depthTest = c.Int(blendSlot + kDepthTestOffset) != 0;
  r.depthWrite = c.Int(blendSlot + kDepthWriteOffset) != 0;
  r.culling = c.Int(blendSlot + kCullingOffset);
  r.wireframe = c.Int(blendSlot + kWireframeOffset) != 0;
  r.alphaTest = c.Int(blendSlot + kAlphaTestOffset);
  r.alphaThreshold = static_cast<float>(c.Int(blendSlot + kThresholdOffset)) / 255.0f;
  return r;
}

void ExecMaterial() {
  KObjectList* out = RefreshFromSingleObjectInput();
  if (out == nullptr) return;
  const KExecContext& c = ExecContext();
  KMaterial m;
  TexturesFromInputs(m);
  m.ambient = ColorToRGBA(c.Color(P::kAmbient));
  m.diffuse = ColorToRGBA(c.Color(P::kDiffuse));
  m.specular = ColorToRGBA(c.Color(P::kSpecular));
  m.specularExponent = c.Int(P::kSpecularExponent);
  // Transparency overrides the diffuse colour's alpha. 0 gives alpha 1, 255 gives 0, and 64 gives
  // 191/255, about 0.749.
  m.diffuse.w = static_cast<float>(255 - c.Int(P::kTransparency)) / 255.0f;
  m.lightMode = c.Int(P::kLightMode);
  // Replaces only the KRenderState base, so the texture slots set above are kept.
  static_cast<KRenderState&>(m) = RenderStateFromSlots(P::kBlend);
  // Each object of the refreshed list receives its own copy of the same material.
  out->Broadcast([&](KBaseObject& o) { GiveMaterial(o, m); });
}

// The objects of the first input take the material and shader of the second input's first object.
void ExecSetMaterial() {
  InitGLExtensions();
  KExecContext& c = ExecContext();
  KObjectList* out = OutputList();
  // Inputs beyond the second are ignored.
  if (out == nullptr || c.objectInputs.size() < 2) return;
  const auto* first = static_cast<KObjectList*>(c.objectInputs[0]);
  const auto* second = static_cast<KObjectList*>(c.objectInputs[1]);
  // An empty second list has no object to take from; leave the output as it was.
  if (first == nullptr || second == nullptr || second->empty()) return;
  const KBaseObject* source = second->At(0);
  // A source with neither a material nor a shader returns before the sync, so the output keeps its
  // previous contents.
  if (source == nullptr || (!source->material && !source->shader)) return;

  out->SyncFrom(*first, kCopyAttributes);
  out->Broadcast([&](KBaseObject& o) {
    // An object keeps its existing material when the source has none.
    if (source->material) GiveMaterial(o, *source->material);
    if (source->shader) source->shader->CopyInto(o.shader);
  });
}

}  // namespace drux
