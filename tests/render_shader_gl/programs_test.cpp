// programs_test - GLSL programs on the Mesa context: the table and its compiled-in texts, the
// shipped shaders/ files, compile diagnostics, uniform caching, KShader's sampler rule, the
// Shader and ShaderMaterial operators and the super shader's rebuild rule.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mesh/object.h"
#include "mesh/object_list.h"
#include "render/shader.h"
#include "render/shader_program.h"
#include "render/super_shader.h"
#include "shader_gl_util.h"

namespace drux {
namespace {

using namespace drux::test;

// Reads the whole file from the source tree's shaders directory in binary mode, so line endings
// are not translated and the comparison with the compiled-in texts is byte for byte; a file that
// cannot be opened yields an empty string.
std::string ReadSource(const std::string& name) {
  std::ifstream in(std::string(DRUX_SOURCE_DIR) + "/shaders/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts at -1 so that a query that writes nothing can be told apart from 0, which means no
// program is bound.
GLint CurrentProgram() {
  GLint p = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &p);
  return p;
}

// [SECTION] Table and shipped sources

TEST_F(ShaderGL, TableSlotsWithTextsAreLinkedAndTheOthersEmpty) {
  ASSERT_TRUE(ShadersEnabled());
  // The table is built here, before its slots are read, so the test does not depend on an earlier
  // draw having built it.
  EnsureShaderTable();
  for (int slot = 0; slot < kProgramSlotCount; ++slot) {
    // Slots 0 to 12, 20 to 27 and 40 to 44 carry texts and must be linked; every other slot, for
    // example 13 or 19, must stay unlinked.
    const bool shipped = slot <= 12 || (slot >= 20 && slot <= 27) || (slot >= 40 && slot <= 44);
    EXPECT_EQ(ShaderPrograms()[slot].linked, shipped) << "slot " << slot;
  }
}

TEST_F(ShaderGL, ShippedFilesCompileAndMatchTheCompiledInTexts) {
  CapturedMessages messages;
  for (int slot = 0; slot < kProgramSlotCount; ++slot) {
    const KSlotFiles f = ProgramSlotFiles(slot);
    // Slots with no vertex file name or no compiled-in text have nothing to compare, so they are
    // skipped rather than failed.
    if (f.vertex.empty() || FallbackShaderText(f.vertex) == nullptr) continue;
    const std::string v = ReadSource(f.vertex), p = ReadSource(f.fragment);
    EXPECT_EQ(v, FallbackShaderText(f.vertex)) << f.vertex;
    EXPECT_EQ(p, FallbackShaderText(f.fragment)) << f.fragment;
    KShaderProgram program;
    EXPECT_TRUE(program.Build(v.c_str(), p.c_str())) << f.vertex << " " << f.fragment;
  }
  // Any diagnostic from a build, even one that still links, fails the test, because the sink must
  // have received nothing.
  EXPECT_EQ(messages.text, "");
}

// Four light counts times five blend indices give twenty feature sets, each of which must build
// without a single message.
TEST_F(ShaderGL, SuperShaderCompilesUnderEveryFeatureSet) {
  CapturedMessages messages;
  KTexture tex;
  UploadPixels(tex, 2, 2, std::vector<uint8_t>(16, 200));
  const char* modes[5] = {"REPLACE", "MULTIPLY", "ADD", "BLEND", "DECAL"};
  for (int lights : {0, 1, 2, 5}) {
    for (int blend = 0; blend < 5; ++blend) {
      std::vector<KLight> l(static_cast<size_t>(lights));
      std::vector<KLight*> ptrs;
      for (KLight& x : l) ptrs.push_back(&x);
      // Lights are published before each shader is made, so every build sees the light count of
      // its own iteration.
      PublishLights(ptrs, KMatrix34{});
      KSuperShader s;
      for (int i = 0; i < 4; ++i) s.textures[i] = &tex;
      tex.envMode = blend;
      // baseSlot cycles 1, 2, 3, 4, 1 as blend runs from 0 to 4, so each texture slot is tried as
      // the base.
      s.baseSlot = 1 + blend % 4, s.specularSlot = 2, s.transparencySlot = 3, s.bumpSlot = 4;
      s.flakeSlot = 1, s.displaceSlot = 2, s.refractionSlot = 3;
      // displaceDestination alternates between 0 and 1, and transparencyChannel takes each value
      // from 0 to 4.
      s.displaceDestination = blend % 2, s.transparencyChannel = blend;
      s.baseScreenSpace = blend == 2;
      s.fresnel = s.clearCoat = (blend % 2) == 0, s.coloredReflection = true;
      // The same defines are prepended to both stages, so the vertex and fragment sources agree on
      // the features.
      const std::string defines = s.BuildDefines();
      const std::string v = defines + SuperShaderVertexSource();
      const std::string f = defines + SuperShaderFragmentSource();
      KShaderProgram p;
      EXPECT_TRUE(p.Build(v.c_str(), f.c_str())) << modes[blend] << " " << lights;
    }
  }
  EXPECT_EQ(messages.text, "");
}

// [SECTION] Diagnostics and cleanup

TEST_F(ShaderGL, CompileErrorsReachTheSinkAsTextAndLeaveNoProgram) {
  CapturedMessages messages;
  KShaderProgram p;
  // A percent sequence in the source must come out as it is, never act as a format.
  const char* badVertex = "void main() { gl_Position = %n%s%x; }\n";
  EXPECT_FALSE(p.Build(badVertex, "void main() { gl_FragColor = vec4(1.0); }\n"));
  EXPECT_EQ(p.program, 0u);
  EXPECT_EQ(p.vertexShader, 0u);
  EXPECT_FALSE(p.linked);
  // rfind with position 0 only matches at the start, so this checks that the message begins with
  // the heading.
  EXPECT_EQ(messages.text.rfind("Vertex Shader Compile Error:\n", 0), 0u) << messages.text;
  // The source must be echoed verbatim between blank lines; "%n%s%x" surviving unchanged shows it
  // was not used as a format string.
  EXPECT_NE(messages.text.find(std::string("Vertex Code:\n\n") + badVertex + "\n\n"),
            std::string::npos);

  messages.text.clear();
  const char* badFragment = "void main() { gl_FragColor = undefined_name; }\n";
  EXPECT_FALSE(p.Build("void main() { gl_Position = ftransform(); }\n", badFragment));
  EXPECT_EQ(p.program, 0u);
  EXPECT_EQ(p.vertexShader, 0u);  // the vertex shader of a failed build is not kept either
  EXPECT_EQ(messages.text.rfind("Fragment Shader Compile Error:\n", 0), 0u) << messages.text;
  EXPECT_NE(messages.text.find(std::string("Fragment Code:\n\n") + badFragment + "\n\n"),
            std::string::npos);

  // The draw falls back: a failed program binds nothing and takes no uniforms.
  glUseProgramObjectARB(0);
  // After a failed build, Use must leave program 0 bound, and SetVec4 must report that no uniform
  // was set.
  p.Use();
  EXPECT_EQ(CurrentProgram(), 0);
  EXPECT_FALSE(p.SetVec4("param", KVector4{1, 2, 3, 4}));
  // A null vertex source is rejected rather than compiled.
  EXPECT_FALSE(p.Build(nullptr, "x"));
}

TEST_F(ShaderGL, RebuildingDeletesThePreviousObjects) {
  KShaderProgram p;
  const char* v = "void main() { gl_Position = ftransform(); }\n";
  const char* f = "void main() { gl_FragColor = vec4(1.0); }\n";
  ASSERT_TRUE(p.Build(v, f));
  const GLhandleARB first = p.program, firstVertex = p.vertexShader;
  ASSERT_TRUE(p.Build(v, f));
  // GL may give the new program the old name, so the first program only counts as leaked if it is
  // still a program and differs from the current one.
  EXPECT_FALSE(glIsProgram(first) && first != p.program);
  EXPECT_FALSE(glIsShader(firstVertex) && firstVertex != p.vertexShader &&
               firstVertex != p.fragmentShader);
  const GLhandleARB last = p.program;
  p.Delete();
  EXPECT_FALSE(glIsProgram(last));
}

TEST_F(ShaderGL, UniformLocationsAreLookedUpOncePerProgram) {
  KShaderProgram p;
  ASSERT_TRUE(p.Build("void main() { gl_Position = ftransform(); }\n",
                      "uniform vec4 param;\nvoid main() { gl_FragColor = param; }\n"));
  p.Use();
  const uint64_t before = ShaderStats().uniformLookups;
  EXPECT_TRUE(p.SetVec4("param", KVector4{0.25f, 0.5f, 0.75f, 1}));
  EXPECT_FALSE(p.SetVec4("param2", KVector4{}));  // absent: false, nothing set
  for (int i = 0; i < 10; ++i) {
    p.SetVec4("param", KVector4{0.25f, 0.5f, 0.75f, 1});
    p.SetVec4("param2", KVector4{});
  }
  // There are 11 calls for each name, 22 in all, yet only 2 lookups: the absent name is cached as
  // missing just as the present one is cached as found.
  EXPECT_EQ(ShaderStats().uniformLookups - before, 2u);
  float got[4] = {};
  // The value is read back through GL directly, not through the program's cache, so it shows what
  // the uniform really holds.
  glGetUniformfv(p.program, glGetUniformLocation(p.program, "param"), got);
  EXPECT_FLOAT_EQ(got[0], 0.25f);
  EXPECT_FLOAT_EQ(got[2], 0.75f);
  // Unbinds the program so later tests start with none in use.
  KShaderProgram::UseNone();
}

// [SECTION] KShader

TEST_F(ShaderGL, KShaderAppliesSlotProgramParamsAndSamplers) {
  KTexture a, b;
  UploadPixels(a, 2, 2, std::vector<uint8_t>(16, 255));
  UploadPixels(b, 2, 2, std::vector<uint8_t>(16, 128));
  // Slot 4 (v05/p05) samples t0 and t1; textures in slots 1 and 4 become units 1 and 4.
  KShader s;
  s.programSlot = 4;
  s.param = {1, 2, 3, 4};
  s.setTexture(&a, 1);
  s.setTexture(&b, 4);
  s.Apply(0);
  const GLhandleARB program = ShaderPrograms()[4].program;
  EXPECT_EQ(CurrentProgram(), static_cast<GLint>(program));
  GLint t0 = -1, t1 = -1;
  glGetUniformiv(program, glGetUniformLocation(program, "t0"), &t0);
  glGetUniformiv(program, glGetUniformLocation(program, "t1"), &t1);
  // Texture slots map to the units of the same number: slot 1 gives t0 unit 1, and slot 4 gives t1
  // unit 4.
  EXPECT_EQ(t0, 1);
  EXPECT_EQ(t1, 4);
  // Apply resolves both tangent and binormal attribute locations for this program.
  EXPECT_GE(s.tangentLocation, 0);
  EXPECT_GE(s.binormalLocation, 0);
  // Lighting is switched on by Apply and must be switched off again by Unapply.
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  s.Unapply();
  EXPECT_EQ(CurrentProgram(), 0);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

  // One texture for a program that needs two: the program is not used for the draw.
  KShader one;
  one.programSlot = 4;
  one.setTexture(&a, 0);
  // With only one of the two samplers fed, Apply leaves program 0 bound, so the draw uses fixed
  // function.
  one.Apply(0);
  EXPECT_EQ(CurrentProgram(), 0);
  one.Unapply();

  // A post-processing slot turns the shader's own depth test off in place.
  KShader post;
  post.programSlot = kFirstPostSlot;
  post.setTexture(&a, 0);
  post.Apply(0);
  EXPECT_FALSE(post.depthTest);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  post.Unapply();

  // Slots outside the table do nothing at all.
  KShader none;
  // Slot 50 lies outside the table, so even the blend setting must not reach GL.
  none.programSlot = 50;
  none.blend = 1;
  none.Apply(0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// [SECTION] Operators

TEST_F(ShaderGL, ShaderOperatorGivesEveryObjectACopy) {
  Graph g;
  KOperator* sphere = AddSphere(g);
  KOperator* shader = g.Add("Shader");
  shader->Link(sphere);
  SetInt(shader, "Shader", 3);
  // 0x00FF8000 gives diffuse x = 0xFF / 255 = 1 and y = 0x80 / 255 = 128 / 255, so red comes from
  // bits 16 to 23.
  SetColor(shader, "Diffuse", 0x00FF8000u);
  SetInt(shader, "SpecularExponent", 40);
  SetVector(shader, "Param", 0.5f, 0.25f, 2);
  SetInt(shader, "Blend", 6);
  // The threshold is stored as a byte: 51 / 255 = 0.2.
  SetInt(shader, "Treshhold", 51);
  auto* list = static_cast<KObjectList*>(Frame(shader));
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->size(), 0);
  const KBaseObject* o = list->At(0);
  ASSERT_NE(o->shader, nullptr);
  const auto& s = static_cast<const KShader&>(*o->shader);
  // Kind 1 marks the plain slot shader, and the ShaderMaterial test below expects kind 2.
  EXPECT_EQ(s.kind, 1);
  EXPECT_EQ(s.programSlot, 3);
  EXPECT_FLOAT_EQ(s.diffuse.x, 1);
  EXPECT_NEAR(s.diffuse.y, 128 / 255.0f, 1e-6);
  EXPECT_EQ(s.specularExponent, 40);
  EXPECT_FLOAT_EQ(s.param.x, 0.5f);
  EXPECT_FLOAT_EQ(s.param.z, 2);
  EXPECT_EQ(s.blend, 6);
  EXPECT_NEAR(s.alphaThreshold, 0.2f, 1e-6);
}

TEST_F(ShaderGL, ShaderMaterialFeedsTheSuperShaderAndRebuildsOnlyOnLightClassChanges) {
  Graph g;
  KOperator* sphere = AddSphere(g);
  KOperator* mat = g.Add("ShaderMaterial");
  mat->Link(sphere);
  SetFloat(mat, "SpecularExponent", 8);
  SetFloat(mat, "Transparency", 0.25f);
  SetFloat(mat, "BumpHeight", 0.5f);
  auto* list = static_cast<KObjectList*>(Frame(mat));
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->size(), 0);
  ASSERT_NE(list->At(0)->shader, nullptr);
  ASSERT_EQ(static_cast<const KShader&>(*list->At(0)->shader).kind, 2);
  auto& s = static_cast<KSuperShader&>(*list->At(0)->shader);

  std::vector<KLight> lights(9);
  for (size_t i = 0; i < lights.size(); ++i) {
    // The x position equals the light's index, so lights[2] is expected at (2, 2, 3, 1).
    lights[i].position = {static_cast<float>(i), 2, 3, 1};
    lights[i].color = {1, 0.5f, 0.25f, 1};
  }
  auto publish = [&](int n) {
    std::vector<KLight*> p;
    for (int i = 0; i < n; ++i) p.push_back(&lights[static_cast<size_t>(i)]);
    PublishLights(p, KMatrix34{});
  };
  const uint64_t builds0 = ShaderStats().builds;
  publish(3);
  s.Apply(0);
  ASSERT_TRUE(s.program.linked);
  // Three lights fall in the 4-light class.
  EXPECT_NE(s.builtDefines.find("SUPERSHADER_4LIGHT"), std::string::npos);
  const GLhandleARB program = s.program.program;
  GLint n = -1;
  glGetUniformiv(program, glGetUniformLocation(program, "numLights"), &n);
  EXPECT_EQ(n, 3);
  float v[4] = {};
  glGetUniformfv(program, glGetUniformLocation(program, "lights[2].position"), v);
  EXPECT_FLOAT_EQ(v[0], 2);
  EXPECT_FLOAT_EQ(v[1], 2);
  EXPECT_FLOAT_EQ(v[2], 3);
  EXPECT_FLOAT_EQ(v[3], 1);
  glGetUniformfv(program, glGetUniformLocation(program, "mat.specExpTransReflBumpH"), v);
  // A SpecularExponent of 8 is uploaded as 64, and the 0.5 in the third component is the
  // reflectivity default, which the next test also reads.
  EXPECT_FLOAT_EQ(v[0], 64);  // the exponent squared
  EXPECT_FLOAT_EQ(v[1], 0.25f);
  EXPECT_FLOAT_EQ(v[2], 0.5f);
  EXPECT_FLOAT_EQ(v[3], 0.5f);
  s.Unapply();

  // 3 -> 4 lights stays in the 4-light class; 5 moves to the 8-light class; back to 0 (4 again).
  const struct {
    int lights;
    int newBuilds;
    const char* define;
  } steps[] = {{3, 0, "4LIGHT"}, {4, 0, "4LIGHT"}, {5, 1, "8LIGHT"}, {8, 0, "8LIGHT"},
               {9, 0, "8LIGHT"}, {0, 1, "4LIGHT"}, {1, 1, "1LIGHT"}, {2, 1, "2LIGHT"}};
  uint64_t builds = ShaderStats().builds;
  // Only the first Apply has built so far.
  EXPECT_EQ(builds - builds0, 1u);
  for (const auto& step : steps) {
    publish(step.lights);
    s.Apply(0);
    s.Unapply();
    EXPECT_EQ(ShaderStats().builds - builds, static_cast<uint64_t>(step.newBuilds)) << step.lights;
    EXPECT_NE(s.builtDefines.find(step.define), std::string::npos) << step.lights;
    builds = ShaderStats().builds;
    glGetUniformiv(s.program.program, glGetUniformLocation(s.program.program, "numLights"), &n);
    // numLights is capped at 8, so publishing 9 lights uploads 8.
    EXPECT_EQ(n, std::min(step.lights, 8));
  }
}

TEST_F(ShaderGL, ShaderMaterialUpdatesInPlaceAndRefreshesTextureSlots) {
  Graph g;
  // Through a modifier: a generator's own objects stay marked for a full copy, which always
  // rebuilds.
  KOperator* sphere = g.Add("Set Transform");
  sphere->Link(AddSphere(g));
  KOperator* fill = g.Add("Fill");
  // Size 0 is still expected to produce a texture record for the material to pick up.
  SetInt(fill, "Size", 0);
  KOperator* tex = g.Add("GL Texture");
  tex->Link(fill);
  KOperator* mat = g.Add("ShaderMaterial");
  mat->Link(sphere);
  mat->Link(tex);
  // BaseTexture 1 refers to the first linked texture, which lands in textures[0].
  SetInt(mat, "BaseTexture", 1);
  auto* list = static_cast<KObjectList*>(Frame(mat));
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->size(), 0);
  KBaseObject* object = list->At(0);
  auto* s = static_cast<KSuperShader*>(object->shader.get());
  EXPECT_EQ(s->textures[0], tex->output.get());
  EXPECT_FLOAT_EQ(s->reflectivity, 0.5f);

  // Only a parameter changes: the same object and shader are updated in place, and the object is
  // not copied from its input again (a copy would reset this mark).
  object->zIndex = 77;
  SetFloat(mat, "Reflectivity", 0.75f);
  // The texture operator hands out a new texture record (its output is replaced per execution).
  SetColor(fill, "Color", 0xFF00FF00u);
  Frame(mat);
  // The same object and the same shader must survive the second frame, since only parameters and
  // the input texture changed.
  ASSERT_EQ(list->At(0), object);
  ASSERT_EQ(object->shader.get(), s);
  EXPECT_FLOAT_EQ(s->reflectivity, 0.75f);
  EXPECT_EQ(object->zIndex, 77);
  // The slot must now point at the texture operator's new output record, not the one it held after
  // the first frame.
  EXPECT_EQ(s->textures[0], tex->output.get());
}

}  // namespace
}  // namespace drux
