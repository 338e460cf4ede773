// glsl_es - translation of GLSL 1.10 (the dialect of our shaders/ set and of the code projects
// bring in ShaderQuad and Shader operators) into GLSL ES 3.00, for the ES back end. Pure text
// work: no GL here, so it is tested without a context.
//
// The source is rewritten token by token, everything else (comments, layout, line numbers) kept:
//   - the version line goes; "#version 300 es" and a prologue come first: precision, and the
//     declarations of every built-in the stage uses, under drux_ names;
//   - attribute/varying become in/out; texture2D, textureCube, texture2DProj, *Lod become
//     texture, textureProj, textureLod, textureProjLod; gl_FragColor and gl_FragData become
//     outputs of our own;
//   - built-in inputs (gl_Vertex, gl_Normal, gl_Color, gl_MultiTexCoord0..7) become inputs at the
//     attribute slots of the fixed-function emulation; built-in varyings (gl_FrontColor,
//     gl_TexCoord[n], gl_FogFragCoord...) become ordinary varyings, gl_TexCoord[n] one per n;
//   - built-in uniforms (matrices, gl_LightSource, gl_FrontMaterial, gl_LightModel, gl_Fog,
//     light products, planes, environment colours) become uniforms the back end fills from its
//     state before each draw; ftransform() is MVP times the vertex, as in the generated programs;
//   - identifiers that are words of GLSL ES 3.00 but free names in 1.10 (a sampler called
//     "texture", a variable "flat") are renamed drux_<name>; EsName gives a uniform's new name.
// What cannot be expressed (gl_TexCoord indexed by a variable, shadow and 1D samplers, clip
// planes, #extension) fails with a reason instead of producing code that would not compile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drux {

enum class KGlslStage { kVertex, kFragment };

// How the compile log of a shader whose source does not translate begins; the reason follows.
inline constexpr std::string_view kUntranslatable = "cannot be translated to GLSL ES 3.00: ";

// Groups of built-in uniforms a translated stage reads; the back end uploads only these.
enum KGlslBuiltins : uint32_t {
  kGlslModelView = 1u << 0,
  kGlslProjection = 1u << 1,
  kGlslModelViewProjection = 1u << 2,
  kGlslNormalMatrix = 1u << 3,
  kGlslTextureMatrix = 1u << 4,
  kGlslInverses = 1u << 5,  // the Inverse, Transpose and InverseTranspose matrices
  kGlslLightSource = 1u << 6,
  kGlslLightModel = 1u << 7,
  kGlslMaterial = 1u << 8,
  kGlslLightProducts = 1u << 9,
  kGlslFog = 1u << 10,
  kGlslTextureEnv = 1u << 11,
  kGlslPlanes = 1u << 12,
  kGlslPoint = 1u << 13,
  kGlslNormalScale = 1u << 14,
};

struct KGlslTranslation {
  bool ok = false;
  std::string source;  // GLSL ES 3.00
  std::string error;   // why it could not be translated
  uint32_t builtins = 0;
  // Vertex stage: the attribute names it declares itself (after renaming), in order.
  std::vector<std::string> attributes;
};

KGlslTranslation TranslateGlsl110(std::string_view source, KGlslStage stage);

// A name of the original source as the translated program knows it: renamed when it is a word
// of GLSL ES 3.00, unchanged otherwise. "lights[0].position" keeps its structure.
std::string EsName(std::string_view name);

// The stage a program without one gets: a vertex stage doing what fixed-function vertex
// processing does unlit (position, colour, texture coordinates through their matrices, fog
// distance), or a fragment stage writing the interpolated colour.
std::string FixedStageForTranslated(KGlslStage stage);

}  // namespace drux
