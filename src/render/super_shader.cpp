// super_shader - KSuperShader, the light table, BuildDefines and the ShaderMaterial operator.
#include "render/super_shader.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "foundation/color.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "mesh/exec_util.h"
#include "mesh/object_list.h"
#include "render/core/light.h"
#include "render/operators.h"

namespace drux {

// [SECTION] Light table

KLightTable& LightTable() {
  // A single process-wide table, filled by PublishLights and read by BuildDefines and
  // KSuperShader::Apply.
  static KLightTable t;
  return t;
}

// Up to eight non-null lights are taken in order. Null entries are skipped and use no slot, and
// lights past the eighth are dropped. Positions go through `view`; directions go through the copy
// with elements 9 to 11 zeroed.
void PublishLights(const std::vector<KLight*>& lights, const KMatrix34& view) {
  KLightTable& t = LightTable();
  KMatrix34 rotation = view;
  rotation.m[9] = rotation.m[10] = rotation.m[11] = 0;
  int count = 0;
  for (const KLight* light : lights) {
    if (count == 8) break;
    if (light == nullptr) continue;
    KLightUniforms& u = t.lights[count++];
    const KVector4 c = light->color * light->multiplier;
    u.colorAttenuation = {c.x, c.y, c.z, light->attenuation};
    const KVector3 p{light->position.x, light->position.y, light->position.z};
    const KVector3 eye = TransformPoint(view, p);
    u.position = {eye.x, eye.y, eye.z, light->position.w};
    const KVector3 dir = TransformVector(rotation, p);
    // direction.w is the complement of position.w: a light with position.w 1 gets direction.w 0,
    // and one with position.w 0 gets direction.w 1.
    u.direction = {dir.x, dir.y, dir.z, 1.0f - light->position.w};
    // 180/180 marks a non-spot light. A cutoff below 90 degrees (say 30) replaces it with the beam
    // and cutoff angles, and the direction with the spot direction.
    u.spotInnerOuter = {180, 180, 0, 0};
    if (light->cutoffAngle < 90.0f) {
      u.spotInnerOuter = {light->beamAngle, light->cutoffAngle, 0, 0};
      const KVector3 s = TransformVector(
          rotation,
          KVector3{light->spotDirection.x, light->spotDirection.y, light->spotDirection.z});
      // w 0: a spotlight is a positioned light, never to be read as a directional one.
      u.direction = {s.x, s.y, s.z, 0.0f};
    }
  }
  // Entries past `count` keep stale data; Apply reads only the first `count`.
  t.count = count;
}

// [SECTION] Sources

namespace {
// One cached pair of sources shared by every KSuperShader; Apply prepends defines to it.
std::string gVertexSource, gFragmentSource;
// SetSuperShaderDirectory changes this, and only later loads see the change.
std::string gSourceDirectory = "./shaders/";

// Every line, the last one included, followed by "\n".
bool ReadLines(const std::string& path, std::string& out) {
  // getline drops only '\n', so a CRLF file keeps its '\r's. An empty file counts as missing and
  // leads to the built-ins.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text, line;
  while (std::getline(in, line)) text += line + "\n";
  if (text.empty()) return false;
  out = std::move(text);
  return true;
}
}  // namespace

void SetSuperShaderDirectory(const std::string& directory) {
  gSourceDirectory = directory;
}

void LoadSuperShaderSources() {
  std::string v, f;
  // Both files are needed; if v13 fails, p13 is not read, and both texts then come from the
  // built-ins.
  if (ReadLines(gSourceDirectory + "v13.txt", v) && ReadLines(gSourceDirectory + "p13.txt", f)) {
    gVertexSource = std::move(v);
    gFragmentSource = std::move(f);
    return;
  }
  const char* fv = FallbackShaderText("v13.txt");
  const char* ff = FallbackShaderText("p13.txt");
  // An absent built-in leaves an empty string, which makes the next KSuperShader constructor try
  // loading again.
  gVertexSource = fv ? fv : "";
  gFragmentSource = ff ? ff : "";
}

const std::string& SuperShaderVertexSource() {
  return gVertexSource;
}
const std::string& SuperShaderFragmentSource() {
  return gFragmentSource;
}

// [SECTION] Definitions

const char* CombineModeName(int blend) {
  // envMode 0 or below gives REPLACE, 1..3 give MULTIPLY, ADD and BLEND, and anything above, such
  // as 7, gives DECAL.
  if (blend <= 0) return "REPLACE";
  if (blend == 1) return "MULTIPLY";
  if (blend == 2) return "ADD";
  if (blend == 3) return "BLEND";
  return "DECAL";
}

KSuperShader::KSuperShader() {
  // Kind 2 is what CopyFrom checks before treating a KShader as a KSuperShader.
  kind = 2;
  if (gVertexSource.empty() || gFragmentSource.empty()) LoadSuperShaderSources();
}

KTexture* KSuperShader::RoleTexture(int slotNumber) const {
  // Slot numbers are 1-based: 0 means unused, and numbers outside 1..8 also give null, as does an
  // invalid texture.
  if (slotNumber < 1 || slotNumber > 8) return nullptr;
  KTexture* t = textures[slotNumber - 1];
  return (t != nullptr && t->valid) ? t : nullptr;
}

namespace {
// Only the range is checked, so a role's defines appear even when its slot holds no valid texture.
// Combine-mode defines, added through RoleTexture, need a valid one.
inline bool RoleSet(int slot) {
  return slot >= 1 && slot <= 8;
}
void Define(std::string& out, const std::string& name) {
  out += "#define ";
  out += name;
  out += "\n";
}
}  // namespace

std::string KSuperShader::BuildDefines() const {
  std::string d;
  const int n = LightTable().count;
  Define(d, n == 1 ? "SUPERSHADER_1LIGHT"
                   : (n == 2 ? "SUPERSHADER_2LIGHT"
                             : (n > 4 ? "SUPERSHADER_8LIGHT" : "SUPERSHADER_4LIGHT")));
  auto mode = [&](const char* prefix, int slot) {
    if (const KTexture* t = RoleTexture(slot))
      Define(d, std::string(prefix) + CombineModeName(t->envMode));
  };
  if (RoleSet(reflectionSlot)) {
    Define(d, "SUPERSHADER_REFLECTION");
    if (fresnel) Define(d, "SUPERSHADER_FRESNELREFLECTIONS");
    if (clearCoat) Define(d, "SUPERSHADER_CLEARCOATREFLECTIONS");
    if (coloredReflection) Define(d, "SUPERSHADER_COLORED_REFLECTION");
    mode("SUPERSHADER_REFLECTION_", reflectionSlot);
  }
  if (RoleSet(refractionSlot)) {
    Define(d, "SUPERSHADER_REFRACTION");
    Define(d, "SUPERSHADER_REFRACTIONTEXTURE_SLOT" + std::to_string(refractionSlot));
    mode("SUPERSHADER_REFRACTION_", refractionSlot);
  }
  if (RoleSet(baseSlot)) {
    Define(d, "SUPERSHADER_BASETEXTURE");
    if (baseScreenSpace) Define(d, "SUPERSHADER_BASETEXTURE_SCREENSPACE");
    Define(d, "SUPERSHADER_BASETEXTURE_SLOT" + std::to_string(baseSlot));
    mode("SUPERSHADER_BASETEXTURE_", baseSlot);
  }
  if (RoleSet(displaceSlot)) {
    Define(d, "SUPERSHADER_DISPLACETEXTURE");
    Define(d, "SUPERSHADER_DISPLACETEXTURE_SLOT" + std::to_string(displaceSlot));
    Define(d, displaceDestination != 0 ? "SUPERSHADER_DISPLACEDESTINATION_REFRACTION"
                                       : "SUPERSHADER_DISPLACEDESTINATION_BASE");
  }
  if (RoleSet(specularSlot)) {
    Define(d, "SUPERSHADER_SPECULARTEXTURE");
    Define(d, "SUPERSHADER_SPECULARTEXTURE_SLOT" + std::to_string(specularSlot));
    mode("SUPERSHADER_SPECULARTEXTURE_", specularSlot);
  }
  if (RoleSet(transparencySlot)) {
    Define(d, "SUPERSHADER_TRANSPARENCYTEXTURE");
    Define(d, "SUPERSHADER_TRANSPARENCYTEXTURE_SLOT" + std::to_string(transparencySlot));
    static const char* const kChannels[4] = {"RED", "GREEN", "BLUE", "ALPHA"};
    // Channels 0..2 select RED, GREEN or BLUE; any other value, such as -1 or 3, selects ALPHA.
    const int ch = (transparencyChannel >= 0 && transparencyChannel <= 2) ? transparencyChannel : 3;
    Define(d, std::string("SUPERSHADER_TRANSPARENCYTEXTURE_CHANNEL_") + kChannels[ch]);
    mode("SUPERSHADER_TRANSPARENCYTEXTURE_", transparencySlot);
  }
  if (RoleSet(bumpSlot)) {
    Define(d, "SUPERSHADER_BUMPTEXTURE");
    Define(d, "SUPERSHADER_BUMPTEXTURE_SLOT" + std::to_string(bumpSlot));
  }
  if (RoleSet(flakeSlot)) {
    Define(d, "SUPERSHADER_FLAKETEXTURE");
    Define(d, "SUPERSHADER_FLAKETEXTURE_SLOT" + std::to_string(flakeSlot));
  }
  return d;
}

// [SECTION] Copy and apply

void KSuperShader::CopySuperPart(const KSuperShader& o) {
  // The program and builtDefines are not copied, so each shader builds and keeps its own program.
  reflectivity = o.reflectivity;
  fresnel = o.fresnel;
  fresnelParam = o.fresnelParam;
  coloredReflection = o.coloredReflection;
  clearCoat = o.clearCoat;
  bumpHeight = o.bumpHeight;
  flakeIntensity = o.flakeIntensity;
  baseScreenSpace = o.baseScreenSpace;
  baseScreenPosScale = o.baseScreenPosScale;
  displaceScale = o.displaceScale;
  displaceDestination = o.displaceDestination;
  baseSlot = o.baseSlot, specularSlot = o.specularSlot, transparencySlot = o.transparencySlot;
  reflectionSlot = o.reflectionSlot, refractionSlot = o.refractionSlot, bumpSlot = o.bumpSlot;
  flakeSlot = o.flakeSlot, displaceSlot = o.displaceSlot;
  baseTextureBlend = o.baseTextureBlend;
  specularTextureBlend = o.specularTextureBlend;
  refractionTextureBlend = o.refractionTextureBlend;
  transparencyChannel = o.transparencyChannel;
  indexOfRefraction = o.indexOfRefraction;
}

void KSuperShader::CopyFrom(const KShader& other) {
  // Self-copies are ignored, and so are sources of another kind, which the static_cast below
  // depends on.
  if (&other == this || other.kind != 2) return;
  CopyShaderPart(other);
  CopySuperPart(static_cast<const KSuperShader&>(other));
}

namespace {
// "lights[i].field" for every index and field, built once so a frame builds no names.
struct KLightNames {
  std::string colour[8], position[8], direction[8], spot[8];
  KLightNames() {
    for (int i = 0; i < 8; ++i) {
      const std::string base = "lights[" + std::to_string(i) + "].";
      colour[i] = base + "lightColorAttenuation";
      position[i] = base + "position";
      direction[i] = base + "direction";
      spot[i] = base + "spotInnerOuter";
    }
  }
};
const KLightNames& LightNames() {
  static const KLightNames names;
  return names;
}
}  // namespace

// Defines are rebuilt on every call. When they change, the sources are re-read from disk, so
// edited v13/p13 files are picked up at that point. The explicit Delete means a failed build
// leaves no program, and Use then binds 0.
void KSuperShader::Apply(int pass) {
  const bool shaders = ShadersEnabled();
  if (shaders) {
    std::string defines = BuildDefines();
    if (defines != builtDefines) {
      // The defines are remembered even when the build fails, so a broken source is reported once
      // per change rather than rebuilt every frame.
      builtDefines = std::move(defines);
      LoadSuperShaderSources();
      program.Delete();
      program.Build((builtDefines + gVertexSource).c_str(),
                    (builtDefines + gFragmentSource).c_str());
    }
  }
  // The render state comes before the shader-support check, so fixed-function drawing still gets
  // it.
  KRenderState::Apply(pass);
  bindAll();
  if (!shaders) return;
  program.Use();
  // With no linked program, no uniforms are set and the tangent locations keep their previous
  // values.
  if (!program.linked) return;

  const KLightTable& table = LightTable();
  const KLightNames& names = LightNames();
  // These calls rely on the program bound by Use just above.
  program.SetInt("numLights", table.count);
  for (int i = 0; i < table.count; ++i) {
    const KLightUniforms& l = table.lights[i];
    program.SetVec4(names.colour[i].c_str(), l.colorAttenuation);
    program.SetVec4(names.position[i].c_str(), l.position);
    program.SetVec4(names.direction[i].c_str(), l.direction);
    // Only the inner and outer angles are sent; z and w are not.
    const float spot[2] = {l.spotInnerOuter.x, l.spotInnerOuter.y};
    program.SetVec2(names.spot[i].c_str(), spot);
  }
  program.SetVec3("mat.ambient", ambient);
  program.SetVec3("mat.diffuse", diffuse);
  program.SetVec3("mat.specular", specular);
  // The multiplier scales the emissive colour before the vec3 overload drops w.
  program.SetVec3("mat.emissive", emissive * emissiveMultiplier);
  program.SetVec3("mat.translucency", translucency);
  program.SetVec4("mat.specExpTransReflBumpH",
                  KVector4{specularExponent, transparency, reflectivity, bumpHeight});
  program.SetVec3("mat.fresnelParam", fresnelParam);
  program.SetVec3("mat.textureBlendParams",
                  KVector3{baseTextureBlend, specularTextureBlend, flakeIntensity});
  if (const KTexture* t = RoleTexture(baseSlot)) {
    // Sampler units are 0-based while slot numbers are 1-based: base slot 3 samples unit 2.
    program.SetInt("baseTexture", baseSlot - 1);
    program.SetVec3("baseTextureBlendColor", t->blendColor);
    if (baseScreenSpace) program.SetVec4("baseTextureScreenSpacePosScale", baseScreenPosScale);
  }
  if (RoleTexture(displaceSlot)) {
    program.SetInt("displaceTexture", displaceSlot - 1);
    program.SetVec4("displaceScale", displaceScale);
  }
  if (const KTexture* t = RoleTexture(specularSlot)) {
    program.SetInt("specularTexture", specularSlot - 1);
    program.SetVec3("specularTextureBlendColor", t->blendColor);
  }
  if (const KTexture* t = RoleTexture(transparencySlot)) {
    program.SetInt("transparencyTexture", transparencySlot - 1);
    program.SetVec3("transparencyTextureBlendColor", t->blendColor);
  }
  if (RoleTexture(reflectionSlot)) program.SetInt("reflectionTexture", reflectionSlot - 1);
  if (RoleTexture(refractionSlot)) {
    program.SetInt("refractionTexture", refractionSlot - 1);
    program.SetVec4("refractionParams", KVector4{refractionTextureBlend, indexOfRefraction, 0, 0});
  }
  if (RoleTexture(bumpSlot)) program.SetInt("bumpTexture", bumpSlot - 1);
  if (RoleTexture(flakeSlot)) program.SetInt("flakeTexture", flakeSlot - 1);
  // These values feed TangentAttributeLocations; each is -1 when the program lacks the attribute.
  tangentLocation = program.AttribLocation("rm_Tangent");
  binormalLocation = program.AttribLocation("rm_Binormal");
}

// [SECTION] ShaderMaterial operator

namespace {
namespace P = params::ShaderMaterial;

// The parameter values of the table, written into a shader (texture slots apart).
void FillFromParameters(KSuperShader& s, const KExecContext& c) {
  s.ambient = ColorToRGBA(c.Color(P::kAmbient));
  s.diffuse = ColorToRGBA(c.Color(P::kDiffuse));
  s.specular = ColorToRGBA(c.Color(P::kSpecular));
  s.emissive = ColorToRGBA(c.Color(P::kEmissive));
  s.translucency = ColorToRGBA(c.Color(P::kTranslucency));
  const float e = c.Float(P::kSpecularExponent);
  // The exponent parameter is squared and floored: 0.5 gives 0.25, and 0 gives 0.0001.
  s.specularExponent = e * e > 0.0001f ? e * e : 0.0001f;
  const float r = c.Float(P::kReflectivity);
  s.reflectivity = r > 0 ? r : 0;
  s.fresnel = c.Int(P::kFresnel) != 0;
  s.fresnelParam = c.Vector(P::kFresnelMinScaleExp);
  s.clearCoat = c.Int(P::kClearCoatReflections) != 0;
  s.indexOfRefraction = c.Float(P::kIndexOfRefraction);
  s.coloredReflection = c.Int(P::kColoredReflections) != 0;
  s.bumpHeight = c.Float(P::kBumpHeight);
  s.transparency = c.Float(P::kTransparency);
  s.emissiveMultiplier = c.Float(P::kEmissiveMultiplier);
  const float f = c.Float(P::kFlakeIntensity);
  // The intensity is squared and capped at 1 (2 gives 1, 0.5 gives 0.25); the > 0 test turns a NaN
  // into 0.
  const float f2 = std::min(f * f, 1.0f);
  s.flakeIntensity = f2 > 0 ? f2 : 0;
  // Values are clamped to 0..1; since both comparisons fail for NaN, NaN becomes 0.
  auto unit = [](float v) { return v > 1 ? 1.0f : (v > 0 ? v : 0.0f); };
  s.baseTextureBlend = unit(c.Float(P::kBaseTextureBlend));
  s.specularTextureBlend = unit(c.Float(P::kSpecularTextureBlend));
  s.refractionTextureBlend = unit(c.Float(P::kRefractionTextureBlend));
  // Screen scales are entered in thousandths: 500 becomes 0.5.
  s.baseScreenPosScale = {c.Float(P::kBaseTextureScreenPosX), c.Float(P::kBaseTextureScreenPosY),
                          c.Float(P::kBaseTextureScreenScaleX) * 0.001f,
                          c.Float(P::kBaseTextureScreenScaleY) * 0.001f};
  // w keeps the shader's current value: the default on a rebuild, the old one when updated in
  // place.
  s.displaceScale = {c.Float(P::kDisplaceScaleX) * 0.001f, c.Float(P::kDisplaceScaleY) * 0.001f, 0,
                     s.displaceScale.w};
  s.baseSlot = c.Int(P::kBaseTexture);
  s.displaceSlot = c.Int(P::kDisplaceTexture);
  s.specularSlot = c.Int(P::kSpecularTexture);
  s.reflectionSlot = c.Int(P::kReflectionTexture);
  s.refractionSlot = c.Int(P::kRefractionTexture);
  s.bumpSlot = c.Int(P::kBumpTexture);
  s.flakeSlot = c.Int(P::kFlakeTexture);
  s.transparencySlot = c.Int(P::kTransparencyTexture);
  s.baseScreenSpace = c.Int(P::kBaseTextureScreenSpace) != 0;
  s.displaceDestination = c.Int(P::kDisplaceTextureDestination);
  s.transparencyChannel = c.Int(P::kTransparencyTextureChannel);
  s.blend = c.Int(P::kBlend);
  s.depthTest = c.Int(P::kDepthTest) != 0;
  s.depthWrite = c.Int(P::kDepthWrite) != 0;
  s.culling = c.Int(P::kCulling);
  s.wireframe = c.Int(P::kWireframe) != 0;
}

// Only the first eight texture inputs are used; slots without an input become null.
void FillTextures(KTextureProxy& p, const KExecContext& c) {
  for (int i = 0; i < 8; ++i) {
    p.textures[i] = i < static_cast<int>(c.textureInputs.size())
                        ? static_cast<KTexture*>(c.textureInputs[static_cast<size_t>(i)])
                        : nullptr;
  }
}
}  // namespace

void ExecShaderMaterial() {
  InitGLExtensions();
  KExecContext& c = ExecContext();
  KObjectList* out = OutputList();
  KObjectList* in = ObjectInput(0);
  // Exactly one object input is required; otherwise the output is left untouched.
  if (out == nullptr || c.objectInputs.size() != 1 || in == nullptr) return;

  // The loop stops at the first object flagged for a full copy on either side. The size check
  // after it covers inputs beyond the output's length.
  bool rebuild = out->size() == 0;
  for (int i = 0; i < out->size() && !rebuild; ++i) {
    const KBaseObject* o = out->At(i);
    const KBaseObject* src = i < in->size() ? in->At(i) : nullptr;
    rebuild = (o && o->fullCopyPending) || (src && src->fullCopyPending);
  }
  if (in->size() != out->size()) rebuild = true;

  if (rebuild) {
    out->SyncFrom(*in, kCopyAttributes);
    // A local template: it is only copied from and never applied, so it builds no program.
    KSuperShader s;
    FillTextures(s, c);
    FillFromParameters(s, c);
    out->Broadcast([&](KBaseObject& o) {
      if (!o.shader) o.shader = CreateShaderOfKind(2);
      static_cast<KShader&>(*o.shader).CopyFrom(s);  // a plain KShader takes only its own part
    });
    return;
  }
  // In place: parameters, and the texture slots too, since an input that replaced its texture
  // would otherwise leave the slots pointing at the freed one.
  out->Broadcast([&](KBaseObject& o) {
    // Objects without a shader, or with a kind-1 one, are skipped here; they change only on the
    // next rebuild.
    if (!o.shader || static_cast<const KShader&>(*o.shader).kind != 2) return;
    auto& s = static_cast<KSuperShader&>(*o.shader);
    FillTextures(s, c);
    FillFromParameters(s, c);
  });
}

}  // namespace drux
