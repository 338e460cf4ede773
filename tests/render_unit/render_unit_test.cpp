// render_unit_test - camera and slice matrices, light operators, draw order and the camera path,
// all without a GL context. Expected numbers come from known_answers.py.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "common/op_harness.h"
#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "engine/output.h"
#include "gl/gl.h"
#include "mesh/material_slots.h"
#include "mesh/object.h"
#include "mesh/object_list.h"
#include "render/camera.h"
#include "render/core/light.h"
#include "render/operators.h"
#include "render/register.h"
#include "render/scene.h"
#include "render/shader.h"
#include "render/super_shader.h"

namespace drux {
namespace {

void ExpectMatrixNear(const KMatrix44& actual, const std::array<float, 16>& expected,
                      float tol = 2e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tol) << "element " << i;
}

// Column-major matrix times (x, y, z, 1).
std::array<float, 4> Transform(const KMatrix44& m, float x, float y, float z) {
  std::array<float, 4> r{};
  for (int row = 0; row < 4; ++row)
    r[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
  return r;
}

// [SECTION] Camera matrices

TEST(CameraMatrices, IdentityCameraLooksAlongPlusYWithPlusZUp) {
  KCamera cam;
  cam.Set({1, 2, 3}, {0, 0, 0});
  const KMatrix44 v = cam.ViewMatrix();
  // A point five units ahead lands on the eye's -Z axis; one unit above lands on +Y.
  auto ahead = Transform(v, 1, 7, 3);
  EXPECT_NEAR(ahead[0], 0, 1e-6f);
  EXPECT_NEAR(ahead[1], 0, 1e-6f);
  EXPECT_NEAR(ahead[2], -5, 1e-6f);
  auto above = Transform(v, 1, 2, 4);
  EXPECT_NEAR(above[0], 0, 1e-6f);
  EXPECT_NEAR(above[1], 1, 1e-6f);
  EXPECT_NEAR(above[2], 0, 1e-6f);
  auto right = Transform(v, 2, 2, 3);
  EXPECT_NEAR(right[0], 1, 1e-6f);
}

TEST(CameraMatrices, RotatedCameraViewMatchesLookAtFormula) {
  KCamera cam;
  cam.Set({1, 2, 3}, {10, 20, 30});
  ExpectMatrixNear(cam.ViewMatrix(), {0.8137977f, 0.3785223f, 0.4409696f, 0, 0.4698463f,
                                      0.01802831f, -0.8825641f, 0, -0.3420201f, 0.9254166f,
                                      -0.1631759f, 0, -0.7274299f, -3.190829f, 1.813686f, 1});
}

TEST(CameraMatrices, ProjectionHasInfiniteFarPlane) {
  KCamera cam;
  cam.fov = 60, cam.zNear = 0.1f, cam.zFar = 200;
  const KMatrix44 p = cam.ProjectionMatrix(1.5f);
  ExpectMatrixNear(
      p, {1.154701f, 0, 0, 0, 0, 1.732051f, 0, 0, 0, 0, -0.9990234f, -1, 0, 0, -0.1999023f, 0},
      1e-6f);
  EXPECT_EQ(p[10], -0.99902344f);
  EXPECT_EQ(p[14], -1.9990234375f * 0.1f);
  // The far distance only reaches the elements that are overwritten.
  cam.zFar = 5000;
  EXPECT_EQ(cam.ProjectionMatrix(1.5f), p);
  // A point at w = 0 (extruded to infinity) ahead of the eye stays inside the depth range.
  const KMatrix44 v = KCamera{}.ViewMatrix();
  const KMatrix44 pv = Multiply44(p, v);
  std::array<float, 4> c{};
  for (int row = 0; row < 4; ++row) c[row] = pv[4 + row] * 1.0f;  // direction (0, 1, 0, 0)
  ASSERT_GT(c[3], 0);
  EXPECT_LE(c[2] / c[3], 1.0f);
  EXPECT_GE(c[2] / c[3], -1.0f);
}

TEST(CameraMatrices, PerspectiveWithoutAValueStaysFinite) {
  // Fov 0, an empty depth range and a zero aspect give no perspective: identity, never inf/NaN.
  const float cases[][4] = {{0, 1, 0.1f, 200}, {60, 1, 5, 5}, {60, 0, 0.1f, 200}};
  for (const auto& k : cases) {
    const KMatrix44 p = PerspectiveMatrix(k[0], k[1], k[2], k[3]);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  }
}

TEST(CameraMatrices, RotationFromEulerIsTheObjectRotation) {
  const KMatrix34 r = RotationFromEuler({10, 20, 30});
  const float expected[9] = {0.8137977f, 0.4698463f, -0.3420201f, -0.4409696f, 0.8825641f,
                             0.1631759f, 0.3785223f, 0.01802831f, 0.9254166f};
  // Independent: the nine Euler elements computed in known_answers.py's euler().
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.m[i], expected[i], 1e-6f) << i;
  EXPECT_EQ(r.m[9], 0);
  EXPECT_EQ(r.m[10], 0);
  EXPECT_EQ(r.m[11], 0);
}

// [SECTION] PanCamera slices

TEST(PanCameraSlices, FourSlicesOverThousandPixels) {
  EXPECT_FLOAT_EQ(PanSliceFov(120, 4), 30.5f);
  const struct {
    int x, width;
    float angle;
  } expected[] = {{0, 250, -45}, {250, 250, -15}, {500, 250, 15}, {750, 250, 45}};
  for (int s = 0; s < 4; ++s) {
    const KPanSlice slice = PanSlice(s, 4, 120, 0, 1000);
    EXPECT_EQ(slice.x, expected[s].x);
    EXPECT_EQ(slice.width, expected[s].width);
    EXPECT_FLOAT_EQ(slice.angle, expected[s].angle);
  }
}

TEST(PanCameraSlices, OddCountStaysCentredAndViewportOffsetIsKept) {
  const float angles[7] = {-42.857143f, -28.571428f, -14.285714f, 0,
                           14.285714f,  28.571428f,  42.857143f};
  for (int s = 0; s < 7; ++s) {
    const KPanSlice slice = PanSlice(s, 7, 100, 40, 700);
    EXPECT_NEAR(slice.angle, angles[s], 1e-4f);
    EXPECT_EQ(slice.x, 40 + 100 * s);
  }
  EXPECT_EQ(PanSlice(0, 0, 100, 0, 700).width, 0);
}

TEST(PanCameraSlices, MiddleOfPanoramaLooksAlongMinusZ) {
  KCamera cam;
  cam.Set({5, 5, 5}, {0, 0, 0});  // position plays no part
  const KMatrix44 v = cam.SliceViewMatrix(0);
  auto p = Transform(v, 0, 0, -1);
  EXPECT_NEAR(p[2], -1, 1e-6f);
  auto up = Transform(v, 0, 1, 0);
  EXPECT_NEAR(up[1], 1, 1e-6f);
  // Slice 0 (angle -45) is turned toward -X: the world direction (-1, 0, -1) is its centre.
  auto left = Transform(cam.SliceViewMatrix(-45), -1, 0, -1);
  EXPECT_NEAR(left[0], 0, 1e-6f);
  EXPECT_LT(left[2], 0);
  cam.Set({0, 0, 0}, {10, 20, 30});
  ExpectMatrixNear(cam.SliceViewMatrix(-45),
                   {0.8172866f, 0.4698463f, 0.3335971f, 0, -0.4271954f, 0.8825641f, -0.1964298f, 0,
                    -0.3867126f, 0.01802831f, 0.922024f, 0, 0, 0, 0, 1});
}

// [SECTION] Light operators

using test::OpRunner;

// Runs a light operator into a persistent light.
void RunLight(OpRunner& op, KLight& light) {
  RegisterRenderOperators();
  op.Execute(&light);
}

OpRunner Spot(float beam, float cutoff) {
  OpRunner p("Spotlight");
  p.Color("Color", 0x00FF8000)
      .Float("Multiplier", 2.0f)
      .Vector("Position", 1, 2, 3)
      .Vector("Direction", 0, 3, 4)
      .Float("SpotBeamAngle", beam)
      .Float("SpotCutoffAngle", cutoff)
      .Int("Attenuation", 500)
      .Int("ShadowOpacity", 255)
      .Int("ShadowScissor", 1);
  return p;
}

TEST(LightOperators, SpotlightAngleClamps) {
  const struct {
    float beamIn, cutoffIn, beam, cutoff;
  } cases[] = {
      {20, 25, 20, 25},            // untouched
      {30, 20, 19.99f, 20},        // beam above cutoff: just inside it
      {20, 90, 20, 89.99f},        // 90 stays a spotlight
      {95, 100, 89.98f, 89.99f},   // both clamped, then beam below cutoff
      {0, 0, 0.01f, 0.02f},        // floors
      {-5, 0.015f, 0.01f, 0.02f},  // below the floors
  };
  for (const auto& k : cases) {
    KLight l;
    OpRunner p = Spot(k.beamIn, k.cutoffIn);
    RunLight(p, l);
    EXPECT_NEAR(l.beamAngle, k.beam, 1e-4f) << k.beamIn << " " << k.cutoffIn;
    EXPECT_NEAR(l.cutoffAngle, k.cutoff, 1e-4f) << k.beamIn << " " << k.cutoffIn;
    EXPECT_LT(l.cutoffAngle, 90.0f);
  }
}

TEST(LightOperators, SpotlightFieldsAndExponent) {
  KLight l;
  l.moved = false;
  OpRunner p = Spot(20, 25);
  RunLight(p, l);
  EXPECT_NEAR(l.SpotExponent(), 0.2048f, 1e-5f);
  EXPECT_TRUE(l.moved);
  EXPECT_EQ(l.position, (KVector4{1, 2, 3, 1}));
  EXPECT_NEAR(l.spotDirection.y, 0.6f, 1e-6f);
  EXPECT_NEAR(l.spotDirection.z, 0.8f, 1e-6f);
  EXPECT_FLOAT_EQ(l.multiplier, 2.0f);
  EXPECT_FLOAT_EQ(l.color.x, 1.0f);
  EXPECT_NEAR(l.color.y, 128.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(l.attenuation, 0.5f);
  EXPECT_NEAR(l.Range(), 9.219544f, 1e-4f);
  EXPECT_FLOAT_EQ(l.shadowOpacity, 1.0f);
  EXPECT_TRUE(l.shadowScissor);

  // A zero direction and a zero multiplier are repaired.
  p.Vector("Direction", 0, 0, 0).Float("Multiplier", 0.0f);
  RunLight(p, l);
  EXPECT_EQ(l.spotDirection.x, 1.0f);
  EXPECT_FLOAT_EQ(l.multiplier, 0.0001f);

  KLight e;
  e.beamAngle = 10, e.cutoffAngle = 40;
  EXPECT_NEAR(e.SpotExponent(), 40.5f, 1e-4f);
  e.beamAngle = 19.99f, e.cutoffAngle = 20;
  EXPECT_NEAR(e.SpotExponent(), 0.0f, 1e-6f);
}

TEST(LightOperators, InfiniteAndLocalLights) {
  KLight l;
  OpRunner inf("Light inf.");
  inf.Color("Diffuse", 0x00336699)
      .Int("Azimuth", 300)    // 30 degrees
      .Int("Elevation", 600)  // 60 degrees from +Z
      .Int("ShadowOpacity", 51);
  l.attenuation = 7;
  RunLight(inf, l);
  EXPECT_NEAR(l.position.x, 0.75f, 1e-6f);
  EXPECT_NEAR(l.position.y, 0.4330127f, 1e-6f);
  EXPECT_NEAR(l.position.z, 0.5f, 1e-6f);
  EXPECT_EQ(l.position.w, 0.0f);
  EXPECT_EQ(l.attenuation, 0.0f);
  EXPECT_EQ(l.Range(), std::numeric_limits<float>::max());
  EXPECT_NEAR(l.color.z, 0x99 / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(l.shadowOpacity, 0.2f);

  KLight local;
  OpRunner p("Light local");
  p.Color("Diffuse", 0x00FFFFFF)
      .Vector("Position", -1, 4, 2)
      .Int("Attenuation", 1000)
      .Int("ShadowOpacity", 2)
      .Int("ShadowScissor", 0);
  RunLight(p, local);
  EXPECT_EQ(local.position, (KVector4{-1, 4, 2, 1}));
  EXPECT_FLOAT_EQ(local.attenuation, 1.0f);
  EXPECT_NEAR(local.Range(), 6.519202f, 1e-4f);
  EXPECT_NEAR(local.shadowOpacity, 2.0f / 255.0f, 1e-7f);
  EXPECT_FALSE(local.shadowScissor);
  EXPECT_GE(local.cutoffAngle, 90.0f);  // not a spotlight
}

// [SECTION] Draw order

TEST(SceneDrawOrder, ZeroFirstThenAscendingStable) {
  auto make = [](KObjectList& list, std::initializer_list<int> keys) {
    for (int k : keys) {
      auto o = std::make_unique<KBaseObject>();
      o->zIndex = k;
      list.Append(std::move(o));
    }
  };
  KObjectList a, b;
  make(a, {3, 0, 1, 0});
  std::vector<KObjectList*> lists{&a};
  std::vector<KBaseObject*> order = BuildDrawOrder(lists);
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], a.At(1));
  EXPECT_EQ(order[1], a.At(3));
  EXPECT_EQ(order[2], a.At(2));
  EXPECT_EQ(order[3], a.At(0));

  // Across lists, negative keys, and equal keys in input order.
  make(b, {1, -2, 0, 3});
  lists.push_back(&b);
  order = BuildDrawOrder(lists);
  const KBaseObject* expected[] = {a.At(1), a.At(3), b.At(2), b.At(1),
                                   a.At(2), b.At(0), a.At(0), b.At(3)};
  ASSERT_EQ(order.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(order[i], expected[i]) << i;
}

// [SECTION] Camera2 path

// A path whose frame f has translation (f, 2f, -f); the base transform sits at (100, 0, 0).
std::vector<uint8_t> MakePath(int animated, int frameCount, int first, int last, int storedFrames) {
  std::vector<uint8_t> b(68 + 48 * static_cast<size_t>(storedFrames));
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  put(0, static_cast<uint32_t>(animated));
  put(4, static_cast<uint32_t>(frameCount));
  put(8, static_cast<uint32_t>(first));
  put(12, static_cast<uint32_t>(last));
  auto putMatrix = [&](size_t at, float x, float y, float z) {
    const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z};
    for (int i = 0; i < 12; ++i)
      put(at + 4 * static_cast<size_t>(i), std::bit_cast<uint32_t>(m[i]));
  };
  putMatrix(20, 100, 0, 0);
  for (int i = 0; i < storedFrames; ++i) {
    const float f = static_cast<float>(first + i);
    putMatrix(68 + 48 * static_cast<size_t>(i), f, 2 * f, -f);
  }
  return b;
}

TEST(CameraPath, InterpolationAndFallbacks) {
  const std::vector<uint8_t> path = MakePath(1, 21, 10, 20, 11);
  const struct {
    float param;
    float x, y, z;
  } cases[] = {
      {12.5f, 12.5f, 25, -12.5f},  // halfway between frames 12 and 13
      {25, 20, 40, -20},           // past the end: the last frame
      {5, 100, 0, 0},              // before the range: the base transform
      {10, 10, 20, -10},           // the first frame exactly
      {20, 20, 40, -20},           // the last frame: no next one to blend with
      {-3, 100, 0, 0},
  };
  for (const auto& k : cases) {
    KMatrix34 m;
    bool broken = true;
    ASSERT_TRUE(CameraPathTransform(path, k.param, m, &broken));
    EXPECT_FALSE(broken);
    EXPECT_NEAR(m.m[9], k.x, 1e-5f) << k.param;
    EXPECT_NEAR(m.m[10], k.y, 1e-5f) << k.param;
    EXPECT_NEAR(m.m[11], k.z, 1e-5f) << k.param;
  }

  KMatrix34 m;
  // Not animated: always the base.
  ASSERT_TRUE(CameraPathTransform(MakePath(0, 21, 10, 20, 0), 12.5f, m));
  EXPECT_EQ(m.m[9], 100);

  // Shorter than its header: identity.
  std::vector<uint8_t> cut(path.begin(), path.begin() + 40);
  EXPECT_FALSE(CameraPathTransform(cut, 12.5f, m));
  EXPECT_TRUE(m.IsIdentity());

  // The header claims more frames than are stored: the base, flagged.
  bool broken = false;
  ASSERT_TRUE(CameraPathTransform(MakePath(1, 21, 10, 20, 5), 12.5f, m, &broken));
  EXPECT_TRUE(broken);
  EXPECT_EQ(m.m[9], 100);
  ASSERT_TRUE(CameraPathTransform(MakePath(1, 1 << 30, 0, 0x7FFFFFF0, 2), 1e9f, m, &broken));
  EXPECT_TRUE(broken);

  // frameCount smaller than the range: the clamped frame falls before the table; base kept.
  ASSERT_TRUE(CameraPathTransform(MakePath(1, 5, 10, 20, 11), 12.0f, m, &broken));
  EXPECT_FALSE(broken);
  EXPECT_EQ(m.m[9], 100);
}

}  // namespace
}  // namespace drux

namespace drux {
namespace {

// [SECTION] Registration against the class table

TEST(RenderRegistration, RoutinesAndFactoriesInstalled) {
  RegisterRenderOperators();
  const struct {
    const char* name;
    void (*routine)();
  } rows[] = {{"Material", ExecMaterial},   {"Set Material", ExecSetMaterial},
              {"Light inf.", ExecLightInf}, {"Light local", ExecLightLocal},
              {"Spotlight", ExecSpotlight}, {"Scene", ExecScene},
              {"Camera", ExecCamera},       {"Camera2", ExecCamera2},
              {"PanCamera", ExecPanCamera}};
  for (const auto& r : rows) {
    const int position = FindClass(r.name);
    ASSERT_GT(position, 1) << r.name;
    EXPECT_EQ(ExecuteRoutine(position), r.routine) << r.name;
  }
  ASSERT_NE(OutputFactory(kOutputLight), nullptr);
  ASSERT_NE(OutputFactory(kOutputScene), nullptr);
  EXPECT_NE(dynamic_cast<KLight*>(OutputFactory(kOutputLight)->Create().get()), nullptr);
  EXPECT_NE(dynamic_cast<KScene*>(OutputFactory(kOutputScene)->Create().get()), nullptr);
}

// Objects copy shader materials through KShaderMaterial: a destination of the source's kind is
// kept (with what it built for itself), any other is replaced by one of the source's kind.
TEST(ShaderMaterial, CopyIntoKeepsADestinationOfTheSameKindOnly) {
  KSuperShader super;
  super.programSlot = 5;
  super.reflectivity = 0.25f;
  super.builtDefines = "source's own";
  KShader plain;
  plain.programSlot = 3;

  KShaderPtr destination;
  super.CopyInto(destination);  // none yet: a new one of the source's kind
  auto* made = dynamic_cast<KSuperShader*>(destination.get());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->programSlot, 5);
  EXPECT_FLOAT_EQ(made->reflectivity, 0.25f);

  made->builtDefines = "kept";
  super.reflectivity = 0.5f;
  super.CopyInto(destination);
  EXPECT_EQ(destination.get(), made);
  EXPECT_FLOAT_EQ(made->reflectivity, 0.5f);
  EXPECT_EQ(made->builtDefines, "kept");

  plain.CopyInto(destination);  // another kind: replaced
  const auto* replaced = dynamic_cast<const KShader*>(destination.get());
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->kind, 1);
  EXPECT_EQ(dynamic_cast<const KSuperShader*>(replaced), nullptr);
  EXPECT_EQ(replaced->programSlot, 3);
  EXPECT_EQ(&destination->Textures(), static_cast<const KTextureProxy*>(replaced));
}

TEST(RenderRegistration, LightsAndSceneReadTheirRegisteredSlots) {
  KLight spot;
  OpRunner spotlight("Spotlight");
  RunLight(spotlight, spot);
  EXPECT_FLOAT_EQ(spot.beamAngle, 20);
  EXPECT_FLOAT_EQ(spot.cutoffAngle, 25);
  EXPECT_NEAR(spot.SpotExponent(), 0.2048f, 1e-5f);
  EXPECT_EQ(spot.position, (KVector4{1, 1, 1, 1}));
  EXPECT_NEAR(spot.spotDirection.x, 0.57735026f, 1e-6f);
  EXPECT_FLOAT_EQ(spot.multiplier, 1);
  EXPECT_NEAR(spot.color.x, 0xAA / 255.0f, 1e-6f);

  KLight local;
  OpRunner localLight("Light local");
  RunLight(localLight, local);
  EXPECT_EQ(local.position, (KVector4{1, 1, 1, 1}));
  EXPECT_NEAR(local.color.y, 0xAA / 255.0f, 1e-6f);
  EXPECT_EQ(local.attenuation, 0);

  KLight inf;
  OpRunner infLight("Light inf.");
  RunLight(infLight, inf);  // azimuth 0, elevation 45 degrees from +Z
  EXPECT_NEAR(inf.position.x, 0.70710678f, 1e-6f);
  EXPECT_NEAR(inf.position.z, 0.70710678f, 1e-6f);
  EXPECT_EQ(inf.position.w, 0);

  OpRunner s("Scene");
  s.Int("FogDense", 1).Float("FogEnd", 100);
  KScene scene;
  KLight a, b;
  KObjectList list;
  s.lights = {&a, &b};
  s.objects = {&list};
  s.Execute(&scene);
  EXPECT_FLOAT_EQ(scene.fogDensity, 0.001f);
  EXPECT_EQ(scene.fogStart, 0);
  EXPECT_EQ(scene.fogEnd, 100);
  EXPECT_EQ(scene.lights, (std::vector<KLight*>{&a, &b}));
  EXPECT_EQ(scene.objectLists, (std::vector<KObjectList*>{&list}));
}

}  // namespace
}  // namespace drux
