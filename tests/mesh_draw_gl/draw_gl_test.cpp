// draw_gl_test - KObject::Draw, stencil shadow volumes, DarkenShadows and RenderUVLayout on the
// offscreen Mesa context: culling, kind filter, polygon offset, display lists, texture units,
// shadows of a box on a plane (depth-pass and capped), two lights with a moving box, and the
// layout of a known quad. Results are read back with glReadPixels; DRUX_DRAW_PNG_DIR, when set,
// receives the shadow frames as PNG files for a look.
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/png_file.h"
#include "common/gl_fixture.h"
#include "common/op_harness.h"
#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/readback.h"
#include "mesh/mesh_fixtures.h"
#include "mesh/operators.h"
#include "mesh/shadow_volume.h"
#include "mesh/uv_channel.h"
#include "operators/register_all.h"
#include "render/core/frustum.h"
#include "render/core/light.h"
#include "render/core/material.h"

namespace drux {
namespace {

using test::MakeCube;
using test::MakeGrid;
using test::MakeMesh;

// A floor of side `size` centred on the origin at y = 0, facing +y.
std::unique_ptr<KObject> MakeFloor(float size) {
  auto m = MakeGrid(8);
  for (KVertex& v : m->vertices) {
    const float x = (v.position.x - 0.5f) * size, y = (v.position.y - 0.5f) * size;
    v.position = {x, 0, -y, 1};
  }
  m->RecomputeNormals();
  m->ComputeBounds();
  return m;
}

// Perspective with the far plane at infinity, so that volume points with w = 0 are never clipped.
void LoadInfiniteProjection(float fovY, float nearPlane) {
  const float aspect = static_cast<float>(kGLWidth) / kGLHeight;
  const float f = 1.0f / std::tan(fovY * 3.14159265f / 360.0f);
  const float eps = 1e-6f;
  const float m[16] = {
      f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, -1 + eps, -1, 0, 0, (-2 + eps) * nearPlane, 0};
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(m);
  glMatrixMode(GL_MODELVIEW);
}

class MeshDrawGL : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ClearFrame();
  }

  // A cleared frame with no lights, scissor or masks, the camera left as it is: the start of a
  // test, and of a second drawing within one.
  void ClearFrame() {
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_LIGHTING);
    for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + i);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(~0u);
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
  }

  void Camera(const KVector3& eye, const KVector3& at) {
    eye_ = {eye.x, eye.y, eye.z, 1};
    LoadInfiniteProjection(60, 0.1f);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, at.x, at.y, at.z, 0, 1, 0);
    frustum_.FromCurrentMatrices();
  }

  std::vector<uint8_t> Frame() const {
    std::vector<uint8_t> p(kGLWidth * kGLHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kGLWidth, kGLHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  // Red channel at the screen position of a world point.
  int At(const KVector3& world) const {
    GLdouble mv[16], pr[16], x, y, z;
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    gluProject(world.x, world.y, world.z, mv, pr, vp, &x, &y, &z);
    EXPECT_TRUE(x >= 0 && x < kGLWidth && y >= 0 && y < kGLHeight) << x << " " << y;
    uint8_t px[4] = {};
    glReadPixels(static_cast<int>(x), static_cast<int>(y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return px[0];
  }
  void SavePng(const std::string& name) const {
    const char* dir = std::getenv("DRUX_DRAW_PNG_DIR");
    if (dir != nullptr)
      WritePng(std::string(dir) + "/" + name + ".png", ReadFramebuffer(kGLWidth, kGLHeight, true));
  }

  // The scene's order: everything lit, then per light a stencil clear, the volumes and the
  // darkening.
  void RenderShadowed(std::span<KObject* const> objects, std::span<KLight* const> lights) {
    glEnable(GL_LIGHTING);
    for (size_t i = 0; i < lights.size(); ++i) lights[i]->ApplyToGL(static_cast<int>(i));
    for (KObject* o : objects) o->Draw(&frustum_, 0, false, 0);
    for (size_t i = 0; i < lights.size(); ++i) {
      glStencilMask(~0u);  // the volume passes leave stencil writes off
      glClear(GL_STENCIL_BUFFER_BIT);
      for (KObject* o : objects) o->DrawShadowVolume(eye_, lights[i], static_cast<int>(i));
      DarkenShadows(0.6f);
    }
    for (KLight* l : lights) l->moved = false;
  }

  KFrustum frustum_;
  KVector4 eye_;
};

KLight PointLight(float x, float y, float z) {
  KLight l;
  l.color = {0.9f, 0.9f, 0.9f, 1};
  l.position = {x, y, z, 1};
  l.moved = true;
  return l;
}

TEST_F(MeshDrawGL, OutsideFrustumDrawsNothing) {
  Camera({0, 0, 5}, {0, 0, 0});
  auto cube = MakeCube();
  cube->SetTransform({0, 0, 10}, {}, {1, 1, 1}, {}, nullptr);  // behind the eye
  const std::vector<uint8_t> before = Frame();
  EXPECT_FALSE(cube->Draw(&frustum_, 0, false, 0));
  EXPECT_EQ(Frame(), before);
  cube->SetTransform({0, 0, 0}, {}, {1, 1, 1}, {}, nullptr);
  EXPECT_TRUE(cube->Draw(&frustum_, 0, false, 0));
  EXPECT_NE(Frame(), before);
}

TEST_F(MeshDrawGL, OnlyVisibleInstancesDraw) {
  Camera({0, 0, 5}, {0, 0, 0});
  auto cube = MakeCube();
  cube->instances.resize(2);
  cube->instances[0].transform = KMatrix34::Translation(0, 0, 0);
  cube->instances[1].transform = KMatrix34::Translation(0, 0, 20);  // behind the eye
  EXPECT_TRUE(cube->Draw(&frustum_, 0, false, 0));
  EXPECT_TRUE(cube->instances[0].visible);
  EXPECT_FALSE(cube->instances[1].visible);
  // The default material is lit; with no light on it draws black over the clear colour.
  EXPECT_EQ(At({0, 0, 0.5f}), 0);
}

TEST_F(MeshDrawGL, KindFilter) {
  Camera({0, 0, 5}, {0, 0, 0});
  auto cube = MakeCube();
  struct Case {
    bool receive;
    uint32_t filter;
    bool drawn;
  };
  for (const Case& c : {Case{true, 0, true}, Case{true, 1, true}, Case{true, 2, false},
                        Case{false, 0, true}, Case{false, 1, false}, Case{false, 2, true}}) {
    cube->receiveShadow = c.receive;
    EXPECT_EQ(cube->Draw(&frustum_, 0, false, c.filter), c.drawn)
        << "receive " << c.receive << " filter " << c.filter;
  }
}

TEST_F(MeshDrawGL, PolygonOffsetPullsACoplanarSurfaceForward) {
  // Seen at a slant: a factor-only offset scales with the depth slope, zero on a face-on face.
  Camera({3, 2, 3}, {0, 0, 0});
  auto back = MakeCube();
  auto front = MakeCube();
  back->material.reset(new KMaterial(UnlitMaterial({1, 0, 0, 1})));
  front->material.reset(new KMaterial(UnlitMaterial({0, 1, 0, 1})));
  ASSERT_TRUE(back->Draw(&frustum_, 0, false, 0));
  ASSERT_TRUE(front->Draw(&frustum_, 0, false, 0));
  EXPECT_GT(At({0, 0, 0.5f}), 200) << "without an offset the first surface stays";
  front->polygonOffset = 2;
  front->polygonOffsetUnits = 0;
  ASSERT_TRUE(front->Draw(&frustum_, 0, false, 0));
  EXPECT_LT(At({0, 0, 0.5f}), 50) << "the offset surface wins the depth test";
  GLfloat factor = 0, units = 1;
  glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
  glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
  EXPECT_EQ(factor, -2.0f);
  EXPECT_EQ(units, 0.0f);
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  // Owned materials go through the render hooks in the player; give them back here.
  delete back->material.release();
  delete front->material.release();
}

TEST_F(MeshDrawGL, DisplayListDrawsTheSamePixelsAndFollowsChanges) {
  Camera({1, 2, 4}, {0, 0, 0});
  KLight light = PointLight(2, 4, 3);
  glEnable(GL_LIGHTING);
  light.ApplyToGL(0);
  auto cube = MakeCube();
  cube->useDisplayList = false;
  cube->Draw(&frustum_, 0, false, 0);
  const std::vector<uint8_t> immediate = Frame();
  ClearFrame();
  light.ApplyToGL(0);
  glEnable(GL_LIGHTING);
  cube->useDisplayList = true;
  cube->Draw(&frustum_, 0, false, 0);
  EXPECT_NE(cube->displayList, 0u);
  EXPECT_EQ(Frame(), immediate);
  // A geometry change marks the list dirty; the next draw shows the new shape.
  for (KVertex& v : cube->vertices) v.position = v.position * 0.25f;
  cube->vertices[0].position.w = 1;
  cube->RecomputeNormals();
  cube->displayListDirty = true;
  ClearFrame();
  cube->Draw(&frustum_, 0, false, 0);
  EXPECT_NE(Frame(), immediate);
  cube->Release();
  EXPECT_EQ(cube->displayList, 0u);
}

TEST_F(MeshDrawGL, TextureUnitsTakeOnlyExistingChannelsAndNoCubeMaps) {
  Camera({0, 0, 5}, {0, 0, 0});
  auto cube = MakeCube();
  cube->uv[0] = std::make_unique<KUVChannel>();
  cube->uv[0]->faceUVs.resize(cube->faces.size());
  cube->uv[1] = std::make_unique<KUVChannel>();
  cube->uv[1]->faceUVs.resize(cube->faces.size());
  KTexture ch1, ch3, cube2, ch2;
  for (KTexture* t : {&ch1, &ch3, &cube2, &ch2}) t->valid = true;
  ch1.mappingChannel = 1;
  ch3.mappingChannel = 3;  // the mesh has no channel 3
  cube2.mappingChannel = 2;
  cube2.target = GL_TEXTURE_CUBE_MAP;
  ch2.mappingChannel = 2;
  auto* m = new KMaterial(UnlitMaterial({1, 1, 1, 1}));
  m->setTexture(&ch3, 0);
  m->setTexture(&ch1, 1);
  m->setTexture(&cube2, 2);
  m->setTexture(&ch2, 5);
  cube->material.reset(m);
  ASSERT_TRUE(cube->Draw(&frustum_, 0, false, 0));
  ASSERT_EQ(cube->unitCount, 2);
  EXPECT_EQ(cube->textureUnits[0], 1);
  EXPECT_EQ(cube->uvOfUnit[0], 0);
  EXPECT_EQ(cube->textureUnits[1], 5);
  EXPECT_EQ(cube->uvOfUnit[1], 1);
  for (KTexture* t : {&ch1, &ch3, &cube2, &ch2}) t->valid = false;
  delete cube->material.release();
}

// A 1 x 1 x 1 box hovering over a floor, a point light straight above: the shadow covers the
// floor around the origin (half-width 0.5 * 5 / 3 = 0.83 from the top face's silhouette).
struct ShadowScene {
  std::unique_ptr<KObject> floor = MakeFloor(12);
  std::unique_ptr<KObject> box = MakeCube();
  ShadowScene() {
    box->SetTransform({0, 1.5f, 0}, {}, {1, 1, 1}, {}, nullptr);
    floor->castShadow = false;
  }
  std::vector<KObject*> Objects() { return {floor.get(), box.get()}; }
};

TEST_F(MeshDrawGL, BoxShadowDepthPassAndCapped) {
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  ASSERT_GE(stencilBits, 8);
  ShadowScene s;
  KLight light = PointLight(0, 5, 0);
  KLight* lights[] = {&light};

  // Depth pass: the eye far outside the volume.
  Camera({0, 6, 8}, {0, 0, 0});
  RenderShadowed(s.Objects(), lights);
  SavePng("shadow_depth_pass");
  EXPECT_FALSE(s.box->shadowVolumes->volumes[0].capped);
  const int shadowed = At({0.6f, 0, 0.6f}), lit = At({2.5f, 0, 2.5f});
  EXPECT_LT(shadowed, lit / 2) << "shadow " << shadowed << " lit " << lit;
  EXPECT_GT(lit, 60);
  EXPECT_GT(At({0, 2, 0.3f}), lit / 2) << "the box's lit top is not darkened";

  // Capped: the eye under the box, inside its shadow, looking along the floor.
  ClearFrame();
  light.moved = true;
  Camera({0, 0.5f, 0.6f}, {0, 0, -3});
  RenderShadowed(s.Objects(), lights);
  SavePng("shadow_capped");
  EXPECT_TRUE(s.box->shadowVolumes->volumes[0].capped);
  const int inside = At({0, 0, -0.5f}), outside = At({0, 0, -3});
  EXPECT_LT(inside, outside / 2) << "inside " << inside << " outside " << outside;
  EXPECT_GT(outside, 40);
}

TEST_F(MeshDrawGL, TwoLightsFollowAMovingBox) {
  ShadowScene s;
  KLight left = PointLight(-3, 5, 0), right = PointLight(3, 5, 0);
  KLight* lights[] = {&left, &right};
  Camera({0, 7, 9}, {0, 0, 0});
  RenderShadowed(s.Objects(), lights);
  SavePng("two_lights_before");
  // Where the ray from a light through the box's centre meets the floor.
  auto shadowOf = [&](const KLight& l) {
    const KVector3 L{l.position.x, l.position.y, l.position.z};
    const float* m = s.box->transform.world.m;
    const KVector3 c{m[9], m[10], m[11]};
    return L + (c - L) * (L.y / (L.y - c.y));
  };
  const KVector3 leftBefore = shadowOf(left), rightBefore = shadowOf(right);
  const int lit = At({0, 0, 3.2f});
  EXPECT_LT(At(leftBefore), lit * 3 / 4);
  EXPECT_LT(At(rightBefore), lit * 3 / 4);

  // The box moves; the lights stay (moved is false now). Both volumes must follow it.
  s.box->SetTransform({0, 1.5f, 3.2f}, {}, {1, 1, 1}, {}, nullptr);
  ClearFrame();
  RenderShadowed(s.Objects(), lights);
  SavePng("two_lights_after");
  const int litNow = At({0, 0, 0});
  EXPECT_GT(At(leftBefore), litNow * 3 / 4) << "old shadow of the left light is gone";
  EXPECT_GT(At(rightBefore), litNow * 3 / 4) << "old shadow of the right light is gone";
  EXPECT_LT(At(shadowOf(left)), litNow * 3 / 4) << "left light's shadow moved";
  EXPECT_LT(At(shadowOf(right)), litNow * 3 / 4) << "right light's shadow moved";
}

// Every option that pushes a matrix, together: the stacks come back balanced, the overlays show.
TEST_F(MeshDrawGL, OverlaysAndOptionsKeepTheMatrixStacksBalanced) {
  Camera({2, 1.5f, 4}, {0, 0, 0});
  auto cube = MakeCube();
  cube->uv[0] = std::make_unique<KUVChannel>();
  cube->uv[0]->faceUVs.resize(cube->faces.size());
  cube->currentUVChannel = 0;
  cube->showUVGizmo = cube->showBounds = cube->showNormals = true;
  cube->depthSort = cube->screenAlign = true;
  cube->instances.resize(2);
  cube->instances[1].transform = KMatrix34::Translation(1.5f, 0, 0);
  GLint mvDepth = 0, prDepth = 0, after = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &mvDepth);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &prDepth);
  ASSERT_TRUE(cube->Draw(&frustum_, 0, false, 0));
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
  EXPECT_EQ(after, mvDepth);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &after);
  EXPECT_EQ(after, prDepth);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  // The bounding box is drawn in pure green, the normals and the gizmo in yellow.
  SavePng("overlays");
  const std::vector<uint8_t> f = Frame();
  int green = 0, yellow = 0;
  for (size_t i = 0; i < f.size(); i += 4) {
    green += f[i] == 0 && f[i + 1] == 255 && f[i + 2] == 0;
    yellow += f[i] == 255 && f[i + 1] == 255 && f[i + 2] == 0;
  }
  EXPECT_GT(green, 20);
  EXPECT_GT(yellow, 20);
}

// Two half-transparent layers listed near first: sorted, the far one is drawn first and shows
// through the near one; unsorted, the near one's depth hides the far one.
TEST_F(MeshDrawGL, DepthSortDrawsFarFacesFirst) {
  auto layers = MakeMesh(
      {{-1, -1, 0.5f}, {1, -1, 0.5f}, {0, 1, 0.5f}, {-1, -1, -0.5f}, {1, -1, -0.5f}, {0, 1, -0.5f}},
      {{0, 1, 2}, {3, 4, 5}});
  auto* m = new KMaterial(UnlitMaterial({1, 0, 0, 0.5f}));
  m->blend = 6;  // source alpha over
  m->culling = 0;
  layers->material.reset(m);
  layers->ComputeBounds();
  const int bg = 26;  // clear red 0.1
  // Independent: one layer over the clear, and two layers over it.
  const int one = static_cast<int>(std::lround(0.5 * 255 + 0.5 * bg));
  const int two = static_cast<int>(std::lround(0.5 * 255 + 0.5 * (0.5 * 255 + 0.5 * bg)));
  for (bool sort : {false, true}) {
    ClearFrame();
    Camera({0, 0, 5}, {0, 0, 0});
    layers->depthSort = sort;
    ASSERT_TRUE(layers->Draw(&frustum_, 0, false, 0));
    EXPECT_NEAR(At({0, 0, 0.5f}), sort ? two : one, 2) << "sorted " << sort;
  }
  delete layers->material.release();
}

// A billboard turns its local xy plane to the screen whatever the view's rotation.
TEST_F(MeshDrawGL, ScreenAlignFacesTheViewer) {
  auto quad = MakeMesh({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  quad->material.reset(new KMaterial(UnlitMaterial({1, 1, 1, 1})));
  quad->material->culling = 1;  // a quad seen from behind would vanish
  quad->ComputeBounds();
  // Looking along +x: the quad's plane is edge-on (invisible) without the billboard.
  Camera({-5, 0, 0}, {0, 0, 0});
  ASSERT_TRUE(quad->Draw(&frustum_, 0, false, 0));
  const int edgeOn = At({0, 0.5f, 0.5f});
  ClearFrame();
  Camera({-5, 0, 0}, {0, 0, 0});
  quad->screenAlign = true;
  ASSERT_TRUE(quad->Draw(&frustum_, 0, false, 0));
  EXPECT_LT(edgeOn, 100);
  EXPECT_EQ(At({0, 0.5f, 0.5f}), 255);
  delete quad->material.release();
}

TEST_F(MeshDrawGL, DarkeningKeepsTheViewAndDarkensOnlyStencilledPixels) {
  Camera({0, 0, 5}, {0, 0, 0});
  GLfloat before[16], after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, before);
  // Stencil 1 on the left half only.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, kGLWidth / 2, kGLHeight);
  glClearStencil(1);
  glClear(GL_STENCIL_BUFFER_BIT);
  glClearStencil(0);
  glDisable(GL_SCISSOR_TEST);
  DarkenShadows(0.5f);
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  EXPECT_TRUE(std::equal(before, before + 16, after)) << "the next light's volumes need the view";
  uint8_t left[4], right[4];
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
  glReadPixels(kGLWidth - 10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
  // Clear colour blue 0.3 (77): halved where stencilled, untouched elsewhere.
  EXPECT_NEAR(right[2], 77, 1);
  EXPECT_NEAR(left[2], 38, 2);
}

// The scissor box from an independent projection of the eight corners L +- R/2 with GLU.
TEST_F(MeshDrawGL, LightScissor) {
  Camera({0, 3, 12}, {0, 0, 0});
  KLight light = PointLight(1, 1, 0);
  light.attenuation = 0.4f;  // Range = 1 / sqrt(0.4 * 0.023529412) = 10.31
  light.shadowScissor = true;
  const float R = 0.5f / std::sqrt(0.4f * 0.023529412f);
  GLdouble mv[16], pr[16];
  GLint vp[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
  for (int i = 0; i < 8; ++i) {
    GLdouble x, y, z;
    gluProject(1 + ((i & 1) ? R : -R), 1 + ((i & 2) ? R : -R), (i & 4) ? R : -R, mv, pr, vp, &x, &y,
               &z);
    lo[0] = std::min(lo[0], std::trunc(x)), hi[0] = std::max(hi[0], std::trunc(x));
    lo[1] = std::min(lo[1], std::trunc(y)), hi[1] = std::max(hi[1], std::trunc(y));
  }
  const int left = std::max(0, static_cast<int>(lo[0]));
  const int bottom = std::max(0, static_cast<int>(lo[1]));
  const int right = std::min(kGLWidth, static_cast<int>(hi[0]));
  const int top = std::min(kGLHeight, static_cast<int>(hi[1]));
  ASSERT_TRUE(SetLightScissor(light, eye_, false));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_NEAR(box[0], left, 1);
  EXPECT_NEAR(box[1], bottom, 1);
  EXPECT_NEAR(box[0] + box[2], right, 1);
  EXPECT_NEAR(box[1] + box[3], top, 1);
  EXPECT_LT(box[2], kGLWidth) << "a real restriction, not the whole screen";
  glDisable(GL_SCISSOR_TEST);

  // No scissor: directional light, no attenuation, scissor off, the eye inside the range.
  struct Case {
    const char* what;
    KVector4 position;
    float attenuation;
    bool scissor;
    KVector4 eye;
  };
  for (const Case& c : {Case{"directional", {0, 1, 0, 0}, 0.4f, true, eye_},
                        Case{"no attenuation", {1, 1, 0, 1}, 0, true, eye_},
                        Case{"scissor off", {1, 1, 0, 1}, 0.4f, false, eye_},
                        Case{"eye inside", {1, 1, 0, 1}, 0.4f, true, {1, 2, 1, 1}},
                        Case{"range reaching behind the eye", {6, 3, 13, 1}, 0.4f, true, eye_}}) {
    KLight l = light;
    l.position = c.position;
    l.attenuation = c.attenuation;
    l.shadowScissor = c.scissor;
    EXPECT_TRUE(SetLightScissor(l, c.eye, false)) << c.what;
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << c.what;
  }
  // Wholly off screen: no shadow work for this light.
  KLight away = light;
  away.position = {60, 1, 0, 1};
  EXPECT_FALSE(SetLightScissor(away, eye_, false));
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// A square of two triangles whose UVs cover [0.25, 0.75]^2, one UV per corner.
std::unique_ptr<KObject> MakeUVQuad() {
  auto quad = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  quad->uv[0] = std::make_unique<KUVChannel>();
  const KVector4 uvs[4] = {
      {0.25f, 0.25f, 0, 0}, {0.75f, 0.25f, 0, 0}, {0.75f, 0.75f, 0, 0}, {0.25f, 0.75f, 0, 0}};
  for (const KFace& f : quad->faces) {
    KFaceUV fu;
    for (int k = 0; k < 3; ++k) fu.corner[k] = uvs[f.corner[k]];
    quad->uv[0]->faceUVs.push_back(fu);
  }
  return quad;
}

TEST_F(MeshDrawGL, UVLayoutOfAQuad) {
  auto quad = MakeUVQuad();
  constexpr int kSide = 64;
  constexpr float kSentinel = -7;
  std::vector<float> px(kSide * kSide * 4, kSentinel);
  for (int n : {0, 2, 9}) {
    quad->RenderUVLayout(n, kSide, px.data());
    for (float v : px) ASSERT_EQ(v, kSentinel) << "channel " << n;
  }
  quad->RenderUVLayout(1, kSide, px.data());
  auto pixel = [&](int x, int y) { return &px[(y * kSide + x) * 4]; };
  // Expected from the layout rule: x = 2u - 1, y = 1 - 2v (the (-1, 1) tile) maps the quad to
  // [-0.5, 0.5]^2, pixels 16..47 on both axes; v = 0.25 at the top (y = 0.5, row 47).
  int white = 0, red = 0, black = 0, other = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float* p = pixel(x, y);
      const bool in = x >= 16 && x < 48 && y >= 16 && y < 48;
      if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
        ++white;
        EXPECT_TRUE(in) << x << "," << y;
      } else if (p[0] == 1 && p[1] == 0 && p[2] == 0) {
        ++red;
        EXPECT_TRUE(x >= 15 && x <= 48 && y >= 15 && y <= 48) << x << "," << y;
      } else if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
        ++black;
        EXPECT_TRUE(!in || x == 16 || x == 47 || y == 16 || y == 47 || std::abs(x + y - 63) <= 1)
            << "hole at " << x << "," << y;
      } else {
        ++other;
      }
    }
  EXPECT_EQ(other, 0);
  EXPECT_GT(white, 800);  // 32 x 32 minus the outline and the diagonal
  EXPECT_GT(red, 4 * 30 + 30);
  EXPECT_EQ(white + red + black, kSide * kSide);
  // The shared edge, corner 0 (-0.5, 0.5) to corner 2 (0.5, -0.5), is the red line
  // x + y = 63; the pixels either side of it are white.
  for (int x = 22; x < 42; ++x) {
    const int y = 63 - x;
    const bool onLine = pixel(x, y)[1] == 0 || pixel(x, y - 1)[1] == 0 || pixel(x, y + 1)[1] == 0;
    EXPECT_TRUE(onLine) << x;
    EXPECT_EQ(pixel(x, y - 3)[1], 1) << x;
    EXPECT_EQ(pixel(x, y + 3)[1], 1) << x;
  }
}

TEST_F(MeshDrawGL, UVOperatorDrawsTheLayoutOfItsOneObjectInput) {
  RegisterAllOperators();
  const int cls = FindClass("UV");
  ASSERT_GT(cls, 0);
  EXPECT_EQ(ExecuteRoutine(cls), &ExecUV);

  KObjectList list;
  list.Append(MakeUVQuad());
  KBitmap out;
  test::OpRunner uv("UV");
  uv.Int("Size", 2).Int("channel", 1);  // side 2^(2 + 4) = 64
  uv.objects = {&list};
  uv.Execute(&out);
  ASSERT_EQ(out.side, 64);
  std::vector<float> direct(64 * 64 * 4, 0);
  static_cast<KObject*>(list.At(0))->RenderUVLayout(1, 64, direct.data());
  EXPECT_TRUE(std::equal(direct.begin(), direct.end(), out.pixels));
  EXPECT_EQ(out.pixels[(32 * 64 + 24) * 4], 1);  // inside the quad

  // Two inputs: not this operator's shape; the output is left as it was.
  KBitmap second;
  uv.objects = {&list, &list};
  uv.Execute(&second);
  EXPECT_EQ(second.side, 0);
}

}  // namespace
}  // namespace drux
