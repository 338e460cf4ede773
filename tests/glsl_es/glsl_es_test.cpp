// glsl_es_test - the GLSL 1.10 to GLSL ES 3.00 translation: stage keywords, texture functions,
// built-in inputs, varyings and uniforms under their drux_ names with their declarations, ES words
// renamed (and EsName agreeing), comments, numbers and line numbers kept, and the sources it must
// refuse with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gl/glsl_es.h"

namespace drux {
namespace {

// True when part occurs anywhere in text, comments included.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The translated body: what follows the prologue's "#line 1".
std::string Body(const KGlslTranslation& t) {
  const size_t at = t.source.find("#line 1\n");
  return at == std::string::npos ? "" : t.source.substr(at + 8);
}

TEST(GlslEs, VertexStageInputsOutputsAndMatrices) {
  const KGlslTranslation t = TranslateGlsl110(
      "attribute vec3 rm_Tangent, rm_Binormal;\n"
      "varying vec3 vTangent;\n"
      "void main() {\n"
      "  vTangent = gl_NormalMatrix * rm_Tangent;\n"
      "  gl_TexCoord[1] = gl_TextureMatrix[1] * gl_MultiTexCoord1;\n"
      "  gl_FrontColor = gl_Color;\n"
      "  gl_Position = ftransform();\n"
      "}\n",
      KGlslStage::kVertex);
  ASSERT_TRUE(t.ok) << t.error;
  // rfind from position 0 only matches at the start, so the version line must come first.
  EXPECT_EQ(t.source.rfind("#version 300 es\n", 0), 0u);
  const std::string body = Body(t);
  // attribute becomes in, and a declaration with several names keeps its list.
  EXPECT_TRUE(Has(body, "in vec3 rm_Tangent, rm_Binormal;"));
  EXPECT_TRUE(Has(body, "out vec3 vTangent;"));
  // gl_TexCoord with a constant index becomes a varying of its own, while the matrix array keeps
  // its index.
  EXPECT_TRUE(Has(body, "drux_TexCoord1 = drux_TextureMatrix[1] * drux_MultiTexCoord1;"));
  EXPECT_TRUE(Has(body, "drux_FrontColor = drux_Color;"));
  // ES keeps gl_Position, so only ftransform is replaced, by a function of the prologue.
  EXPECT_TRUE(Has(body, "gl_Position = drux_ftransform();"));
  // Only the shader's own attributes are listed, in declaration order.
  EXPECT_EQ(t.attributes, (std::vector<std::string>{"rm_Tangent", "rm_Binormal"}));
  // Inputs at the emulation's slots, only those read; every varying a fragment stage may read.
  EXPECT_TRUE(Has(t.source, "layout(location = 0) in vec4 drux_Vertex;"));
  // The emulation fixes these slots: vertex 0, colour 2, texture unit 1 at 4; drux_Normal is
  // absent because the body never reads gl_Normal.
  EXPECT_TRUE(Has(t.source, "layout(location = 2) in vec4 drux_Color;"));
  EXPECT_TRUE(Has(t.source, "layout(location = 4) in vec4 drux_MultiTexCoord1;"));
  EXPECT_FALSE(Has(t.source, "drux_Normal;"));
  // Every drux_TexCoord output is declared in the vertex stage, although this body writes only
  // unit 1.
  EXPECT_TRUE(Has(t.source, "out vec4 drux_TexCoord7;"));
  EXPECT_TRUE(Has(t.source, "uniform mat3 drux_NormalMatrix;"));
  // The mask names the built-in uniforms the prologue must feed; ModelViewProjection appears
  // because ftransform needs it, though the source never names it.
  EXPECT_EQ(t.builtins,
            uint32_t{kGlslNormalMatrix | kGlslTextureMatrix | kGlslModelViewProjection});
}

TEST(GlslEs, FragmentStageKeepsCommentsNumbersAndLines) {
  const std::string source =
      "#version 110\n"
      "// texture2D(t0, uv) in a comment stays as written\n"
      "uniform sampler2D t0;\n"
      "varying vec2 uv;\n"
      "void main() {\n"
      "  vec4 c = texture2D(t0, uv) * gl_Color; /* gl_FragColor */\n"
      "  gl_FragColor = c * 1.5e-1 + vec4(gl_TexCoord[0].st, 0.0, 1.0);\n"
      "}\n";
  const KGlslTranslation t = TranslateGlsl110(source, KGlslStage::kFragment);
  ASSERT_TRUE(t.ok) << t.error;
  const std::string body = Body(t);
  // The version line becomes an empty line: compiler messages keep the project's line numbers.
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'),
            std::count(source.begin(), source.end(), '\n'));
  EXPECT_FALSE(Has(t.source, "#version 110"));
  EXPECT_TRUE(Has(body, "// texture2D(t0, uv) in a comment stays as written"));
  EXPECT_TRUE(Has(body, "/* gl_FragColor */"));
  EXPECT_TRUE(Has(body, "in vec2 uv;"));
  // texture2D becomes texture, and the fragment stage's gl_Color reads the drux_FrontColor
  // varying.
  EXPECT_TRUE(Has(body, "texture(t0, uv) * drux_FrontColor;"));
  EXPECT_TRUE(Has(body, "drux_FragColor = c * 1.5e-1 + vec4(drux_TexCoord0.st, 0.0, 1.0);"));
  EXPECT_TRUE(Has(t.source, "in vec4 drux_FrontColor;"));
  EXPECT_TRUE(Has(t.source, "in vec4 drux_TexCoord0;"));
  // The fragment stage declares only the texture coordinate varyings it reads: unit 0 here, not
  // unit 1.
  EXPECT_FALSE(Has(t.source, "drux_TexCoord1"));
  EXPECT_TRUE(Has(t.source, "out vec4 drux_FragColor;"));
  // Samplers at high precision: a low-precision texture result may be computed in half floats.
  EXPECT_TRUE(Has(t.source, "precision highp sampler2D;"));
}

TEST(GlslEs, EsWordsAreRenamedAndEsNameAgrees) {
  // texture and flat are reserved in GLSL ES 3.00, so as user names they must be renamed.
  const KGlslTranslation t = TranslateGlsl110(
      "uniform sampler2D texture;\n"
      "uniform float flat;\n"
      "uniform struct { vec4 position; } lights[2];\n"
      "varying vec2 uv;\n"
      "void main() { gl_FragColor = texture2D(texture, uv) * flat + lights[1].position; }\n",
      KGlslStage::kFragment);
  ASSERT_TRUE(t.ok) << t.error;
  EXPECT_TRUE(Has(t.source, "uniform sampler2D drux_texture;"));
  // Struct members such as position keep their names, since only whole identifiers that are ES
  // words get the drux_ prefix.
  EXPECT_TRUE(Has(t.source, "texture(drux_texture, uv) * drux_flat + lights[1].position"));
  EXPECT_EQ(EsName("texture"), "drux_texture");
  EXPECT_EQ(EsName("flat"), "drux_flat");
  // EsName leaves a member path unchanged, and baseTexture shows a reserved word inside a longer
  // name is not touched.
  EXPECT_EQ(EsName("lights[1].position"), "lights[1].position");
  EXPECT_EQ(EsName("baseTexture"), "baseTexture");
}

TEST(GlslEs, BuiltinUniformsAreDeclaredOnceWithTheirStructures) {
  const KGlslTranslation t = TranslateGlsl110(
      "varying vec3 n;\n"
      "void main() {\n"
      "  vec4 l = gl_LightSource[0].position + gl_LightSource[1].diffuse;\n"
      "  gl_FragColor = gl_FrontMaterial.diffuse * l + gl_LightModel.ambient * gl_Fog.color;\n"
      "}\n",
      KGlslStage::kFragment);
  ASSERT_TRUE(t.ok) << t.error;
  auto count = [&](const std::string& part) {
    size_t n = 0;
    // Each search restarts one past the last match, so even overlapping occurrences are counted.
    for (size_t at = t.source.find(part); at != std::string::npos; at = t.source.find(part, at + 1))
      ++n;
    return n;
  };
  // Two gl_LightSource indices are read, but the structure and the uniform array of 8 are each
  // declared once.
  EXPECT_EQ(count("struct drux_LightSourceParameters {"), 1u);
  EXPECT_EQ(count("uniform drux_LightSourceParameters drux_LightSource[8];"), 1u);
  EXPECT_EQ(count("uniform drux_MaterialParameters drux_FrontMaterial;"), 1u);
  EXPECT_EQ(count("uniform drux_FogParameters drux_Fog;"), 1u);
  EXPECT_TRUE(Has(t.source, "drux_LightSource[0].position + drux_LightSource[1].diffuse"));
  // Each built-in structure read sets its own bit, one for each of the four.
  EXPECT_EQ(t.builtins, uint32_t{kGlslLightSource | kGlslMaterial | kGlslLightModel | kGlslFog});
}

TEST(GlslEs, WhatHasNoEsFormIsRefusedWithAReason) {
  const struct {
    const char* source;
    KGlslStage stage;
    const char* reason;
  } cases[] = {
      {"varying vec4 x; void main() { int i = 1; gl_FragColor = gl_TexCoord[i]; }",
       KGlslStage::kFragment, "gl_TexCoord"},
      {"void main() { gl_TexCoord[9] = vec4(0.0); gl_Position = vec4(0.0); }", KGlslStage::kVertex,
       "gl_TexCoord"},
      {"#extension GL_ARB_texture_rectangle : enable\nvoid main() { gl_FragColor = vec4(1.0); }",
       KGlslStage::kFragment, "#extension"},
      {"uniform sampler2DShadow s; void main() { gl_FragColor = shadow2D(s, vec3(0.0)); }",
       KGlslStage::kFragment, "sampler2DShadow"},
      {"attribute vec4 a; void main() { gl_FragColor = a; }", KGlslStage::kFragment,
       "'attribute' in a fragment shader"},
      {"void main() { gl_Position = gl_ClipPlane[0]; }", KGlslStage::kVertex, "gl_ClipPlane"},
      {"void main() { gl_FragColor = vec4(1.0); gl_FragData[1] = vec4(0.0); }",
       KGlslStage::kFragment, "gl_FragColor and gl_FragData"},
  };
  // Every refused source must fail and name the construct in its error.
  for (const auto& c : cases) {
    const KGlslTranslation t = TranslateGlsl110(c.source, c.stage);
    EXPECT_FALSE(t.ok) << c.source;
    EXPECT_TRUE(Has(t.error, c.reason)) << c.source << " -> " << t.error;
    // An empty source on failure means no partial translation can reach the compiler.
    EXPECT_TRUE(t.source.empty());
  }
}

TEST(GlslEs, GeneratedStagesTranslate) {
  for (KGlslStage stage : {KGlslStage::kVertex, KGlslStage::kFragment}) {
    // The fixed-function stages generated for translation must pass the translator themselves.
    const KGlslTranslation t = TranslateGlsl110(FixedStageForTranslated(stage), stage);
    EXPECT_TRUE(t.ok) << t.error;
  }
  const KGlslTranslation v =
      TranslateGlsl110(FixedStageForTranslated(KGlslStage::kVertex), KGlslStage::kVertex);
  // The generated vertex stage passes texture coordinates through for each of the 8 units.
  for (int n = 0; n < 8; ++n) {
    const std::string i = std::to_string(n);
    EXPECT_TRUE(Has(v.source, "drux_TexCoord" + i + " = drux_TextureMatrix[" + i +
                                  "] * drux_MultiTexCoord" + i + ";"));
  }
}

}  // namespace
}  // namespace drux
