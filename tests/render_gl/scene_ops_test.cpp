// scene_ops_test - the scene's draw protocol (order, passes, shadow passes per light) seen by
// probe objects, and the camera and material operators run through the execution context.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/texture.h"
#include "common/gl_fixture.h"
#include "common/op_harness.h"
#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "foundation/diagnostics.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/state.h"
#include "mesh/object.h"
#include "mesh/object_list.h"
#include "mesh/operators.h"
#include "render/core/light.h"
#include "render/core/material.h"
#include "render/operators.h"
#include "render/register.h"
#include "render/scene.h"
#include "render/shader.h"
#include "render/super_shader.h"

namespace drux {
namespace {

using test::OpRunner;

// Records what the scene asks of it. Draw reports "drawn" for the kinds it belongs to.
class KProbe : public KBaseObject {
 public:
  struct Call {
    int pass;
    uint32_t mode;
    GLint viewport[4];
  };
  std::vector<Call> draws;
  std::vector<int> volumes;
  bool receives = true;

  bool Draw(const KFrustum*, int pass, bool, uint32_t mode) override {
    Call c{pass, mode, {}};
    glGetIntegerv(GL_VIEWPORT, c.viewport);
    draws.push_back(c);
    return mode == 0 || (mode == 1) == receives;
  }
  void DrawShadowVolume(const KVector4&, const KLight*, int index) override {
    volumes.push_back(index);
  }
};

struct KProbeScene {
  KObjectList list;
  std::vector<KProbe*> probes;
  std::vector<std::unique_ptr<KLight>> lights;
  KScene scene;

  explicit KProbeScene(int objects) {
    for (int i = 0; i < objects; ++i) {
      auto p = std::make_unique<KProbe>();
      probes.push_back(p.get());
      list.Append(std::move(p));
    }
    scene.objectLists.push_back(&list);
  }
  KLight& AddLight(float opacity) {
    auto l = std::make_unique<KLight>();
    l->color = {1, 1, 1, 1};
    l->position = {0, 0, 1, 0};  // directional: no scissor to decide
    l->shadowOpacity = opacity;
    scene.lights.push_back(l.get());
    lights.push_back(std::move(l));
    return *lights.back();
  }
};

class SceneGL : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    RegisterRenderOperators();
  }
  void TearDown() override {
    SetMessageSink({});
    GLTest::TearDown();
  }
};

uint8_t StencilAt(int x, int y) {
  uint8_t s = 0;
  glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
  return s;
}

// [SECTION] Scene protocol

TEST_F(SceneGL, WithoutLightsEveryObjectDrawsOnceInModeZeroAndStencilIsUntouched) {
  LightTable().count = 3;  // left over from an earlier scene
  KProbeScene s(3);
  s.probes[0]->zIndex = 2;
  glStencilMask(~0u);
  glClearStencil(5);
  glClear(GL_STENCIL_BUFFER_BIT);
  glStencilMask(0u);
  s.scene.fogDensity = 0.5f;
  s.scene.Render();
  for (KProbe* p : s.probes) {
    ASSERT_EQ(p->draws.size(), 1u);
    EXPECT_EQ(p->draws[0].mode, 0u);
    EXPECT_EQ(p->draws[0].pass, 0);
    EXPECT_TRUE(p->volumes.empty());
  }
  EXPECT_EQ(StencilAt(10, 10), 5);
  EXPECT_EQ(StencilAt(200, 100), 5);
  EXPECT_EQ(LightTable().count, 0);
  EXPECT_FALSE(glIsEnabled(GL_FOG));  // fog lasts only for the scene
}

TEST_F(SceneGL, ShadowPassesPerLightOnlyWhereTheyCanDarken) {
  KProbeScene s(2);
  for (int i = 0; i < 9; ++i) s.AddLight(1.0f);
  s.scene.Render();
  for (KProbe* p : s.probes) {
    ASSERT_EQ(p->draws.size(), 2u);
    EXPECT_EQ(p->draws[0].mode, 1u);
    EXPECT_EQ(p->draws[1].mode, 2u);
    // The ninth light has no volume slot: no pass for it.
    EXPECT_EQ(p->volumes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  }
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(s.lights[static_cast<size_t>(i)]->moved) << i;
  EXPECT_TRUE(s.lights[8]->moved);
  for (GLenum l = GL_LIGHT0; l <= GL_LIGHT7; ++l) EXPECT_TRUE(glIsEnabled(l));
  EXPECT_EQ(LightTable().count, 8);  // shader materials see the first eight
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  DisableAllLights();

  // Opacity at 0.01 or below casts nothing; neither does any light without receivers.
  KProbeScene faint(1);
  faint.AddLight(0.01f);
  faint.AddLight(0.02f);
  faint.scene.Render();
  EXPECT_EQ(faint.probes[0]->volumes, (std::vector<int>{1}));
  KProbeScene none(2);
  none.probes[0]->receives = false;
  none.probes[1]->receives = false;
  none.AddLight(1.0f);
  none.scene.Render();
  EXPECT_TRUE(none.probes[0]->volumes.empty());
  EXPECT_EQ(none.probes[0]->draws.size(), 2u);
  DisableAllLights();
}

// [SECTION] Cameras

TEST_F(SceneGL, CameraSetsInfiniteProjectionClearsAndPublishesItsPosition) {
  KProbeScene s(1);
  // The registered defaults (Fov 60, Znear 10, Zfar 20000, Clear 1), then a position and red.
  OpRunner camera("Camera");
  camera.Vector("Position", 1, 2, 3).Color("Color", 0x00FF0000);

  // Without exactly one scene: nothing at all.
  camera.Execute();
  EXPECT_TRUE(s.probes[0]->draws.empty());
  camera.scenes = {&s.scene, &s.scene};
  camera.Execute();
  EXPECT_TRUE(s.probes[0]->draws.empty());

  camera.scenes = {&s.scene};
  camera.Execute();
  ASSERT_EQ(s.probes[0]->draws.size(), 1u);
  GLfloat proj[16] = {}, view[16] = {};
  glGetFloatv(GL_PROJECTION_MATRIX, proj);
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  EXPECT_FLOAT_EQ(proj[10], -0.99902344f);
  EXPECT_FLOAT_EQ(proj[14], -1.9990234375f * 0.1f);
  EXPECT_NEAR(proj[0], 1.7320508f / (320.0f / 240.0f), 1e-5f);  // aspect from the viewport
  EXPECT_NEAR(view[14], 2.0f, 1e-5f);  // the eye at y = 2 looking along +Y: -Z offset of 2
  EXPECT_EQ(CameraPositionForTextures(), (KVector3{1, 2, 3}));
  EXPECT_EQ(s.scene.camera.position, (KVector4{1, 2, 3, 0}));
  uint8_t px[4] = {};
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
}

// The file-kind string of a camera path: name length, name, byte count, bytes, one spare byte.
std::string PathString(const std::vector<uint8_t>& file) {
  std::string s;
  auto put = [&](int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  put(4);
  s += "path";
  put(static_cast<int32_t>(file.size()) + 1);
  s.append(reinterpret_cast<const char*>(file.data()), file.size());
  s.push_back('\0');
  return s;
}

TEST_F(SceneGL, Camera2FollowsThePathAndFallsBackWithOneMessage) {
  std::vector<std::string> messages;
  SetMessageSink([&](std::string_view t) { messages.emplace_back(t); });
  KProbeScene s(1);
  OpRunner camera("Camera2");
  camera.Float("Param", 12.5f).Int("Clear", 0);
  // Not animated; base transform translated to (4, 5, 6).
  std::vector<uint8_t> file(68, 0);
  const float base[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6};
  std::memcpy(&file[20], base, sizeof base);
  camera.Text(PathString(file));
  camera.scenes = {&s.scene};
  camera.Execute();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(CameraPositionForTextures(), (KVector3{4, 5, 6}));
  ASSERT_EQ(s.probes[0]->draws.size(), 1u);

  // A truncated path: drawn from the origin, one line said.
  file.resize(30);
  camera.Text(PathString(file));
  camera.Execute();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(CameraPositionForTextures(), (KVector3{0, 0, 0}));
  EXPECT_EQ(s.probes[0]->draws.size(), 2u);
}

TEST_F(SceneGL, PanCameraDrawsOneSlicePerViewportAndNothingBelowOneSlice) {
  KProbeScene s(1);
  OpRunner camera("PanCamera");
  camera.Int("FovX", 120).Int("Slices", 4);
  camera.scenes = {&s.scene};
  CameraPositionForTextures() = {7, 7, 7};
  camera.Execute();
  ASSERT_EQ(s.probes[0]->draws.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const GLint* vp = s.probes[0]->draws[static_cast<size_t>(i)].viewport;
    EXPECT_EQ(vp[0], 80 * i);
    EXPECT_EQ(vp[2], 80);
    EXPECT_EQ(vp[3], kGLHeight);
  }
  GLint vp[4] = {};
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], kGLWidth);
  EXPECT_EQ(CameraPositionForTextures(), (KVector3{7, 7, 7}));  // PanCamera publishes nothing

  for (int slices : {0, -3}) {
    s.probes[0]->draws.clear();
    camera.Int("Slices", slices);
    camera.Execute();
    EXPECT_TRUE(s.probes[0]->draws.empty()) << slices;
  }
}

// [SECTION] Material operators

// Boxes: meshes complete enough to be copied with their attributes.
void FillList(KObjectList& list, int n) {
  for (int i = 0; i < n; ++i) {
    auto m = std::make_unique<KObject>();
    BuildShape(*m, 4, 2, 6, {0, 0, 1}, {}, {});
    list.Append(std::move(m));
  }
}

TEST_F(SceneGL, MaterialOperatorBuildsAndCopiesItsMaterial) {
  KObjectList in, out;
  FillList(in, 2);
  std::vector<std::unique_ptr<KTexture>> textures;
  OpRunner material("Material");
  material.Color("Ambient", 0x00102030)
      .Color("Diffuse", 0x00804020)
      .Color("Specular", 0)
      .Int("SpecularExponent", 17)
      .Int("Transparency", 255)
      .Int("LightMode", 1)
      .Int("Blend", 6)
      .Int("DepthTest", 0)
      .Int("DepthWrite", 1)
      .Int("Culling", 2)
      .Int("Wireframe", 1)
      .Int("AlphaTest", 2)
      .Int("Treshhold", 128);
  for (int i = 0; i < 10; ++i) {
    textures.push_back(std::make_unique<KTexture>());
    material.textures.push_back(textures.back().get());
  }
  material.objects = {&in};
  material.Execute(&out);
  ASSERT_EQ(out.size(), 2);
  for (int i = 0; i < 2; ++i) {
    const KMaterial* m = out.At(i)->material.get();
    ASSERT_NE(m, nullptr);
    for (int t = 0; t < 8; ++t) EXPECT_EQ(m->textures[t], textures[static_cast<size_t>(t)].get());
    EXPECT_FLOAT_EQ(m->diffuse.x, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(m->diffuse.w, 0.0f);  // Transparency 255
    EXPECT_FLOAT_EQ(m->ambient.z, 0x30 / 255.0f);
    EXPECT_FLOAT_EQ(m->ambient.x, 0x10 / 255.0f);
    EXPECT_EQ(m->specularExponent, 17);
    EXPECT_EQ(m->lightMode, 1);
    EXPECT_EQ(m->blend, 6);
    EXPECT_FALSE(m->depthTest);
    EXPECT_TRUE(m->depthWrite);
    EXPECT_EQ(m->culling, 2);
    EXPECT_TRUE(m->wireframe);
    EXPECT_EQ(m->alphaTest, 2);
    EXPECT_FLOAT_EQ(m->alphaThreshold, 128.0f / 255.0f);
    EXPECT_TRUE(m->colorWrite);
    EXPECT_FALSE(m->stencilWrite);
  }
  EXPECT_NE(out.At(0)->material.get(), out.At(1)->material.get());

  // Two object inputs (or none): the output stays as it was.
  KObjectList other;
  FillList(other, 5);
  material.objects = {&in, &other};
  material.Execute(&out);
  EXPECT_EQ(out.size(), 2);
  material.objects.clear();
  material.Execute(&out);
  EXPECT_EQ(out.size(), 2);
  material.Int("Transparency", 0);
  material.objects = {&in};
  material.Execute(&out);
  EXPECT_FLOAT_EQ(out.At(0)->material->diffuse.w, 1.0f);  // Transparency 0

  // The registered defaults land in the right fields.
  OpRunner defaults("Material");
  defaults.objects = {&in};
  defaults.Execute(&out);
  const KMaterial& m = *out.At(1)->material;
  EXPECT_EQ(m.diffuse, (KVector4{0xAA / 255.0f, 0xAA / 255.0f, 0xAA / 255.0f, 1}));
  EXPECT_EQ(m.specularExponent, 32);
  EXPECT_EQ(m.lightMode, 2);
  EXPECT_EQ(m.blend, 0);
  EXPECT_TRUE(m.depthTest);
  EXPECT_TRUE(m.depthWrite);
  EXPECT_EQ(m.culling, 1);
  EXPECT_FALSE(m.wireframe);
  EXPECT_EQ(m.alphaTest, 0);
  EXPECT_EQ(m.alphaThreshold, 0.0f);
  for (KTexture* t : m.textures) EXPECT_EQ(t, nullptr);
}

TEST_F(SceneGL, SetMaterialCopiesTheSourceOrLeavesItsOutputAlone) {
  KObjectList targets, sources, empty, out;
  FillList(targets, 3);
  FillList(sources, 1);
  FillList(out, 1);  // a previous result that must survive the refusals
  OpRunner set("Set Material");
  set.objects = {&targets, &empty};
  set.Execute(&out);
  EXPECT_EQ(out.size(), 1);
  set.objects = {&targets, &sources};  // source without material or shader
  set.Execute(&out);
  EXPECT_EQ(out.size(), 1);
  set.objects = {&targets};
  set.Execute(&out);
  EXPECT_EQ(out.size(), 1);

  sources.At(0)->material.reset(new KMaterial);
  sources.At(0)->material->blend = 4;
  sources.At(0)->material->diffuse = {0.5f, 0.5f, 0.5f, 0.25f};
  set.objects = {&targets, &sources};
  set.Execute(&out);
  ASSERT_EQ(out.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const KMaterial* m = out.At(i)->material.get();
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m, sources.At(0)->material.get());
    EXPECT_EQ(m->blend, 4);
    EXPECT_FLOAT_EQ(m->diffuse.w, 0.25f);
  }

  // A source with only a shader material: each output gets its own copy of it and keeps the
  // material it already had.
  KObjectList shaded;
  FillList(shaded, 1);
  auto* shader = new KShader;
  shader->programSlot = 7;
  shader->blend = 3;
  shaded.At(0)->shader.reset(shader);
  set.objects = {&out, &shaded};
  KObjectList out2;
  set.Execute(&out2);
  ASSERT_EQ(out2.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const auto* sh = static_cast<const KShader*>(out2.At(i)->shader.get());
    ASSERT_NE(sh, nullptr);
    EXPECT_NE(sh, shader);
    EXPECT_EQ(sh->programSlot, 7);
    EXPECT_EQ(sh->blend, 3);
    ASSERT_NE(out2.At(i)->material, nullptr);
    EXPECT_EQ(out2.At(i)->material->blend, 4);
  }
}

}  // namespace
}  // namespace drux
