// super_shader - KSuperShader, the shader that builds its own program from the shared source pair
// ./shaders/v13.txt and p13.txt with SUPERSHADER_* definitions in front; the process-wide light
// table the scene publishes into (PublishLights); the ShaderMaterial operator.
//
// The definitions are recomputed on every apply and the program rebuilt only when they change:
// texture roles, reflection flags, or the light-count class (1, 2, 4, 8).
#pragma once

#include <string>
#include <vector>

#include "render/shader.h"
#include "render/shader_program.h"

namespace drux {

class KLight;

struct KLightUniforms {
  KVector4 colorAttenuation;
  KVector4 position;
  KVector4 direction;
  KVector4 spotInnerOuter;
};

struct KLightTable {
  int count = 0;  // 0..8
  KLightUniforms lights[8];
};
KLightTable& LightTable();

// Eye-space light table from the scene's lights and the camera's view transform. Lights past the
// eighth are ignored.
void PublishLights(const std::vector<KLight*>& lights, const KMatrix34& view);

// The combine-mode name of a texture Blend setting: REPLACE, MULTIPLY, ADD, BLEND, DECAL.
const char* CombineModeName(int blend);

// The shared source pair: the files, or both compiled-in texts when either file is missing.
void LoadSuperShaderSources();
const std::string& SuperShaderVertexSource();
const std::string& SuperShaderFragmentSource();
// The directory the pair is read from ("./shaders/" unless a test points it elsewhere).
void SetSuperShaderDirectory(const std::string& directory);

class KSuperShader : public KShader {
 public:
  KSuperShader();

  float reflectivity = 0.5f;
  bool fresnel = false;
  KVector3 fresnelParam{0, 1.5f, 2.9f};
  bool coloredReflection = false;
  bool clearCoat = false;
  float bumpHeight = 1;
  float flakeIntensity = 0.1f;
  bool baseScreenSpace = false;
  KVector4 baseScreenPosScale{0, 0, 1, 1};
  KVector4 displaceScale{1, 1, 0, 0};
  int displaceDestination = 0;
  int baseSlot = 0, specularSlot = 0, transparencySlot = 0, reflectionSlot = 0, refractionSlot = 0,
      bumpSlot = 0, flakeSlot = 0, displaceSlot = 0;
  float baseTextureBlend = 1, specularTextureBlend = 1, refractionTextureBlend = 1;
  int transparencyChannel = 3;
  float indexOfRefraction = 1;
  std::string builtDefines;
  KShaderProgram program;

  // The definition lines for the current light count and this shader's settings.
  std::string BuildDefines() const;
  void CopyFrom(const KShader& other) override;
  void Apply(int pass) override;

  // Copies the super-shader fields (not builtDefines, not the program).
  void CopySuperPart(const KSuperShader& other);
  // The texture of role slot number n (1..8), or null.
  KTexture* RoleTexture(int slotNumber) const;
};

}  // namespace drux
