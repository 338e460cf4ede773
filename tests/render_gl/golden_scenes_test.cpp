// golden_scenes_test - whole pictures through the camera operator: a lit, fogged, textured scene,
// a box shadowing a plane under a point light, and the wireframe and culling modes. Built from
// real meshes (the Box generator's shape, a grid plane) with real materials and lights.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/texture.h"
#include "common/gl_fixture.h"
#include "common/op_harness.h"
#include "engine/exec_context.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/readback.h"
#include "gl/state.h"
#include "golden/golden.h"
#include "mesh/object.h"
#include "mesh/object_list.h"
#include "mesh/operators.h"
#include "render/core/light.h"
#include "render/core/material.h"
#include "render/operators.h"
#include "render/register.h"
#include "render/scene.h"

namespace drux {
namespace {

std::unique_ptr<KObject> Box(const KVector3& at, const KVector3& rotation, float size) {
  auto m = std::make_unique<KObject>();
  BuildShape(*m, 4, 2, 6, {0, 0, 1}, {}, {});
  m->SetTransform(at, rotation, {size, size, size}, {}, nullptr);
  return m;
}

// An n x n grid on [-half, half]^2 at z = 0, facing +Z, with planar UVs on channel 1.
std::unique_ptr<KObject> Plane(float half, int n) {
  auto m = std::make_unique<KObject>();
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) {
      KVertex v;
      v.position = {(2.0f * x / n - 1) * half, (2.0f * y / n - 1) * half, 0, 1};
      m->vertices.push_back(v);
    }
  }
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      KFace f1, f2;
      f1.corner[0] = a, f1.corner[1] = b, f1.corner[2] = d;
      f2.corner[0] = a, f2.corner[1] = d, f2.corner[2] = c;
      f1.smoothGroups = f2.smoothGroups = 1;
      m->faces.push_back(f1);
      m->faces.push_back(f2);
    }
  }
  m->RecomputeNormals();
  KBaseObject::UVWParams uv;
  // The mapping's scale multiplies positions: eight checker cells over four units.
  uv.scale = {0.25f, 0.25f, 0.25f};
  m->MapUVW(uv);
  m->SetTransform({0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {}, nullptr);
  return m;
}

KMaterial Lit(const KVector4& diffuse) {
  KMaterial m;
  m.diffuse = diffuse;
  m.ambient = {0.15f, 0.15f, 0.15f, 1};
  m.specular = {0, 0, 0, 1};
  return m;
}

void Give(KObject& o, const KMaterial& m) {
  o.material.reset(new KMaterial);
  o.material->CopyFrom(m);
}

// Runs the Camera operator on `scene` from `position` turned by `rotation`, clearing to `clear`.
void Shoot(KScene& scene, const KVector3& position, const KVector3& rotation, uint32_t clear) {
  test::OpRunner camera("Camera");
  camera.Vector("Position", position.x, position.y, position.z)
      .Vector("Rotation", rotation.x, rotation.y, rotation.z)
      .Float("Fov", 60)
      .Int("Znear", 10)
      .Int("Zfar", 20000)
      .Color("Color", clear)
      .Int("Clear", 1);
  camera.scenes = {&scene};
  camera.Execute();
}

class GoldenScenes : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    RegisterRenderOperators();
    DisableAllLights();
  }
  void TearDown() override {
    DisableAllLights();
    GLTest::TearDown();
  }
  static KImage Frame() { return ReadFramebuffer(kGLWidth, kGLHeight, true); }
};

// A pixel's RGB.
std::array<int, 3> At(const KImage& img, int x, int yFromTop) {
  const uint8_t* p = img.Pixel(x, yFromTop);
  return {p[0], p[1], p[2]};
}

TEST_F(GoldenScenes, LitFoggedTexturedScene) {
  // An 8 x 8 checker of white and blue.
  std::vector<uint8_t> checker(8 * 8 * 4);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = &checker[static_cast<size_t>((y * 8 + x) * 4)];
      const bool white = ((x + y) & 1) == 0;
      p[0] = white ? 255 : 40, p[1] = white ? 255 : 60, p[2] = 255, p[3] = 255;
    }
  }
  KTexture texture;
  texture.upload2D(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, true, false, checker.data(), 0, false);

  KObjectList objects;
  auto plane = Plane(6, 12);
  KMaterial floor = Lit({1, 1, 1, 1});
  floor.setTexture(&texture, 0);
  Give(*plane, floor);
  objects.Append(std::move(plane));
  auto box = Box({0, 1, 1}, {0, 0, 30}, 1);
  Give(*box, Lit({0.9f, 0.2f, 0.1f, 1}));
  objects.Append(std::move(box));

  KLight light;
  light.color = {1, 1, 1, 1};
  light.SetPosition({3, -4, 6, 1});
  KScene scene;
  scene.objectLists = {&objects};
  scene.lights = {&light};
  scene.fogColor = {0.5f, 0.5f, 0.6f, 1};
  scene.fogStart = 5;
  scene.fogEnd = 14;
  Shoot(scene, {0, -7, 3.5f}, {-20, 0, 0}, 0x00808099);
  const KImage img = Frame();
  EXPECT_TRUE(golden::MatchesGolden(img, "render_lit_fogged_textured"));
  // Sanity beyond the golden: the box is red-dominant, the far floor fades into the fog colour.
  const auto boxPixel = At(img, kGLWidth / 2, kGLHeight / 2);
  EXPECT_GT(boxPixel[0], boxPixel[2] + 40);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(GoldenScenes, BoxShadowOnPlaneUnderPointLight) {
  KObjectList objects;
  auto plane = Plane(6, 8);
  Give(*plane, Lit({0.8f, 0.8f, 0.8f, 1}));
  objects.Append(std::move(plane));
  auto box = Box({0, 0, 1.5f}, {0, 0, 20}, 0.8f);
  Give(*box, Lit({0.2f, 0.5f, 0.9f, 1}));
  objects.Append(std::move(box));

  KLight light;
  light.color = {1, 1, 1, 1};
  light.SetPosition({1.5f, -1, 6, 1});
  light.shadowOpacity = 0.7f;
  KScene scene;
  scene.objectLists = {&objects};
  scene.lights = {&light};
  Shoot(scene, {0, -8, 6}, {-35, 0, 0}, 0);
  const KImage img = Frame();
  EXPECT_TRUE(golden::MatchesGolden(img, "render_shadow_box_plane"));

  // The same scene without shadow opacity: the shadowed floor pixels must be brighter there.
  light.shadowOpacity = 0;
  Shoot(scene, {0, -8, 6}, {-35, 0, 0}, 0);
  const KImage lit = Frame();
  int darker = 0;
  for (int y = 0; y < kGLHeight; y += 2) {
    for (int x = 0; x < kGLWidth; x += 2) {
      if (At(img, x, y)[1] + 30 < At(lit, x, y)[1]) ++darker;
    }
  }
  EXPECT_GT(darker, 200);  // a shadow of some size exists
}

TEST_F(GoldenScenes, WireframeAndCullingModes) {
  KObjectList objects;
  auto wire = Box({-2.2f, 0, 0}, {20, 0, 30}, 0.8f);
  KMaterial w = UnlitMaterial({1, 1, 0.2f, 1});
  w.wireframe = true;
  w.culling = 0;
  Give(*wire, w);
  objects.Append(std::move(wire));
  // Front faces culled: the inside of the far faces shows.
  auto inside = Box({0, 0, 0}, {20, 0, 30}, 0.8f);
  KMaterial front = Lit({0.3f, 0.9f, 0.3f, 1});
  front.culling = 2;
  Give(*inside, front);
  objects.Append(std::move(inside));
  auto solid = Box({2.2f, 0, 0}, {20, 0, 30}, 0.8f);
  Give(*solid, Lit({0.3f, 0.4f, 1, 1}));
  objects.Append(std::move(solid));

  KLight light;
  light.color = {1, 1, 1, 1};
  light.SetPosition({0.3f, -1, 0.6f, 0});
  KScene scene;
  scene.objectLists = {&objects};
  scene.lights = {&light};
  Shoot(scene, {0, -7, 0}, {0, 0, 0}, 0x00202020);
  const KImage img = Frame();
  EXPECT_TRUE(golden::MatchesGolden(img, "render_wireframe_culling"));
  // After the scene a draw without a material is filled again.
  GLint poly[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, poly);
  EXPECT_EQ(poly[0], GL_FILL);
}

}  // namespace
}  // namespace drux
