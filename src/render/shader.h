// shader - KShader, the material-like object that draws with a program of the table: a render
// state, eight texture slots, lighting colours and the free uniforms "param" and "param2"; and
// the Shader operator.
//
// Objects hold shader materials as KShaderMaterial (mesh/material_slots.h); every one is a KShader
// made here. Apply and Unapply bracket one draw. KSuperShader (super_shader.h) overrides them.
#pragma once

#include <memory>

#include "bitmap/texture.h"
#include "foundation/math.h"
#include "mesh/material_slots.h"
#include "render/core/render_state.h"

namespace drux {

class KShaderProgram;

class KShader : public KTextureProxy, public KRenderState, public KShaderMaterial {
 public:
  KShader() = default;
  ~KShader() override = default;

  KVector4 ambient{0, 0, 0, 1};
  KVector4 diffuse{1, 1, 1, 1};
  KVector4 specular{1, 1, 1, 1};
  KVector4 emissive;
  KVector4 translucency;
  float transparency = 0;
  float emissiveMultiplier = 1;
  KVector4 param;
  KVector4 param2;
  float specularExponent = 0;
  int programSlot = -1;
  int tangentChannel = -1;
  int tangentLocation = -1;
  int binormalLocation = -1;
  int kind = 1;  // 1 KShader, 2 KSuperShader

  virtual void CopyFrom(const KShader& other);

  // KShaderMaterial. A destination is of the same type when it has the same kind.
  void CopyInto(std::unique_ptr<KShaderMaterial>& destination) const override;
  void Apply(int pass) override;
  void Unapply() override;
  const KTextureProxy& Textures() const override { return *this; }
  int TangentChannel() const override { return tangentChannel; }
  void TangentAttributeLocations(int& tangent, int& bitangent) const override {
    tangent = tangentLocation;
    bitangent = binormalLocation;
  }

 protected:
  // Copies the KShader part only (shared by both kinds' CopyFrom).
  void CopyShaderPart(const KShader& other);
};

// A new KShader for kind 1, a new KSuperShader for kind 2, null otherwise.
std::unique_ptr<KShader> CreateShaderOfKind(int kind);
// A full-target pass of program `slot` (post-processing, depth of field): no blending, culling,
// depth test or depth writes, whatever the scene left behind.
KShader PassShader(int slot);

// Sampler assignment of KShader::Apply: for the five names t0..t4, `declared[i]` tells whether the
// program declares name i; `activeSlots` lists the non-empty texture slots, rising. Writes the unit
// for each declared name into `units` (-1 for undeclared ones) and returns false when a declared
// name finds no slot left (the program needs more textures than are bound).
bool AssignSamplers(const bool declared[5], const int* activeSlots, int activeCount, int units[5]);

}  // namespace drux
