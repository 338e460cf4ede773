// draw_unit_test - the CPU half of mesh drawing: shadow volumes (closed and consistently
// oriented, none for open meshes or out of a light's range, one dirty state per light), the
// capping decision and the depth-sort order. No GL context: nothing here reaches a draw call.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "mesh/mesh_fixtures.h"
#include "mesh/shadow_volume.h"
#include "render/core/light.h"

namespace drux {
namespace {

using test::MakeCube;
using test::MakeGrid;
using test::MakeMesh;

KLight PointLight(float x, float y, float z, float attenuation = 0) {
  KLight l;
  l.position = {x, y, z, 1};
  l.attenuation = attenuation;
  l.moved = true;
  return l;
}

KLight DirectionalLight(float x, float y, float z) {
  KLight l;
  l.position = {x, y, z, 0};
  l.moved = true;
  return l;
}

using Key = std::tuple<float, float, float, float>;
Key K(const KVector4& v) {
  return {v.x, v.y, v.z, v.w};
}

// Counts directed edges of the first `count` vertices; a closed, consistently wound triangle
// set has every edge exactly as often as its reverse.
::testing::AssertionResult ClosedAndConsistent(const KShadowVolume& v, int count) {
  std::map<std::pair<Key, Key>, int> edges;
  for (int t = 0; t + 2 < count; t += 3)
    for (int k = 0; k < 3; ++k) ++edges[{K(v.vertices[t + k]), K(v.vertices[t + (k + 1) % 3])}];
  for (const auto& [e, n] : edges) {
    auto it = edges.find({e.second, e.first});
    const int back = it == edges.end() ? 0 : it->second;
    if (back != n)
      return ::testing::AssertionFailure()
             << "edge (" << std::get<0>(e.first) << "," << std::get<1>(e.first) << ","
             << std::get<2>(e.first) << "," << std::get<3>(e.first) << ") -> ("
             << std::get<0>(e.second) << "," << std::get<1>(e.second) << ","
             << std::get<2>(e.second) << "," << std::get<3>(e.second) << ") " << n
             << " times, reverse " << back << " times";
  }
  return ::testing::AssertionSuccess();
}

// The light caps (w = 1 triangles after the silhouettes) must face the light: outward from
// the volume, which lies behind them.
void ExpectLightCapsFaceLight(const KShadowVolume& v, const KLight& light) {
  int caps = 0;
  for (int t = v.silhouetteEnd; t < v.end; t += 3) {
    const KVector4 &a = v.vertices[t], &b = v.vertices[t + 1], &c = v.vertices[t + 2];
    if (a.w != 1) continue;
    const KVector3 n = Cross({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
    const KVector3 toLight =
        light.position.w != 0
            ? KVector3{light.position.x - a.x, light.position.y - a.y, light.position.z - a.z}
            : KVector3{light.position.x, light.position.y, light.position.z};
    // Faces lit edge-on (a side of a box under a light straight above) give flat caps.
    EXPECT_GE(Dot(n, toLight), 0) << "cap triangle " << t / 3;
    if (Dot(n, toLight) > 0) ++caps;
  }
  EXPECT_GT(caps, 0);
}

TEST(ShadowVolume, ClosedBoxGivesClosedConsistentVolume) {
  const KLight lights[] = {PointLight(0.3f, 3, 0.2f), PointLight(2, 2, 2),
                           DirectionalLight(0.2f, 1, 0.4f), DirectionalLight(0, 1, 0)};
  for (const KLight& light : lights) {
    SCOPED_TRACE(testing::Message() << "light " << light.position.x << " " << light.position.y
                                    << " " << light.position.z << " w " << light.position.w);
    auto cube = MakeCube();
    KShadowVolume v;
    ASSERT_TRUE(BuildShadowVolume(v, *cube, light));
    EXPECT_TRUE(cube->closed);
    ASSERT_GT(v.silhouetteEnd, 0);
    EXPECT_EQ(v.silhouetteEnd % 6, 0);
    EXPECT_GT(v.end, v.silhouetteEnd);
    EXPECT_EQ(v.end, static_cast<int>(v.vertices.size()));
    EXPECT_TRUE(ClosedAndConsistent(v, v.end));
    ExpectLightCapsFaceLight(v, light);
  }
}

TEST(ShadowVolume, InstancesAndTransformsStayClosed) {
  auto cube = MakeCube();
  cube->SetTransform({1, 0, 0}, {0, 30, 10}, {1, 2, 1}, {0, 0, 0}, nullptr);
  KObject::Placement p;
  p.count = 3;
  p.position = {3, 0, 0};
  cube->SetClones(p);
  ASSERT_GT(cube->InstanceCount(), 1);
  KShadowVolume v;
  const KLight light = PointLight(0.5f, 6, 1);
  ASSERT_TRUE(BuildShadowVolume(v, *cube, light));
  EXPECT_TRUE(ClosedAndConsistent(v, v.end));
  // Every instance contributes its own silhouette: a silhouette of a cube has at least 4 edges.
  EXPECT_GE(v.silhouetteEnd, 6 * 4 * cube->InstanceCount());
  // Silhouettes of all instances come before any cap.
  for (int i = 0; i < v.silhouetteEnd; i += 6) EXPECT_EQ(v.vertices[i].w, 1);
}

TEST(ShadowVolume, OpenPlaneCastsNone) {
  auto plane = MakeGrid(4);
  plane->ComputeBounds();
  KShadowVolume v;
  BuildShadowVolume(v, *plane, PointLight(0.5f, 0.5f, 3));
  EXPECT_FALSE(plane->closed);
  EXPECT_EQ(v.end, 0);
  EXPECT_EQ(v.silhouetteEnd, 0);
}

TEST(ShadowVolume, BeyondRangeLeavesNoVolumeAfterHavingOne) {
  auto cube = MakeCube();
  // attenuation 1: Range = 1 / sqrt(0.023529412) = 6.519...
  KLight light = PointLight(0, 5, 0, 1.0f);
  KShadowVolume v;
  ASSERT_TRUE(BuildShadowVolume(v, *cube, light));
  ASSERT_GT(v.end, 0);
  // Moved away: the gap (distance - radius 0.866) is about 9.13, past the range.
  light.SetPosition({0, 10, 0, 1});
  ASSERT_TRUE(BuildShadowVolume(v, *cube, light));
  EXPECT_EQ(v.end, 0);
  EXPECT_EQ(v.silhouetteEnd, 0);
  EXPECT_EQ(v.drawCount, 0);
  // Without attenuation the range is unlimited.
  light.attenuation = 0;
  light.moved = true;
  ASSERT_TRUE(BuildShadowVolume(v, *cube, light));
  EXPECT_GT(v.end, 0);
}

TEST(ShadowVolume, RebuildsOnlyWhenLightMovedOrDirty) {
  auto cube = MakeCube();
  KLight light = PointLight(0, 5, 0);
  KShadowVolume v;
  ASSERT_TRUE(BuildShadowVolume(v, *cube, light));
  EXPECT_FALSE(v.dirty);
  light.moved = false;
  const std::vector<KVector4> before = v.vertices;
  EXPECT_FALSE(BuildShadowVolume(v, *cube, light));
  EXPECT_EQ(v.vertices, before);
  v.dirty = true;
  EXPECT_TRUE(BuildShadowVolume(v, *cube, light));
}

TEST(ShadowVolume, EachLightKeepsItsOwnDirtyState) {
  auto cube = MakeCube();
  cube->shadowVolumes = std::make_unique<KShadowVolumeSet>();
  KLight a = PointLight(0, 5, 0), b = PointLight(5, 0, 0);
  BuildShadowVolume(cube->shadowVolumes->volumes[0], *cube, a);
  BuildShadowVolume(cube->shadowVolumes->volumes[1], *cube, b);
  a.moved = b.moved = false;
  // The object moves: what DrawShadowVolume does with shadowDirty before building light 0.
  cube->SetTransform({0, 0, 2}, {}, {1, 1, 1}, {}, nullptr);
  ASSERT_TRUE(cube->shadowDirty);
  for (KShadowVolume& each : cube->shadowVolumes->volumes) each.dirty = true;
  cube->shadowDirty = false;
  EXPECT_TRUE(BuildShadowVolume(cube->shadowVolumes->volumes[0], *cube, a));
  // Light 1 still rebuilds although the object's flag is already clear.
  EXPECT_TRUE(BuildShadowVolume(cube->shadowVolumes->volumes[1], *cube, b));
  for (int i = 0; i < cube->shadowVolumes->volumes[1].end; ++i)
    if (cube->shadowVolumes->volumes[1].vertices[i].w == 1) {
      EXPECT_GE(cube->shadowVolumes->volumes[1].vertices[i].z, 1.5f - 1e-5f);
    }
}

TEST(ShadowVolume, LightIndexOutsideRangeOrNoCastDoesNothing) {
  auto cube = MakeCube();
  const KLight light = PointLight(0, 5, 0);
  for (int index : {-1, 8, 100}) cube->DrawShadowVolume({0, 0, 5, 1}, &light, index);
  EXPECT_EQ(cube->shadowVolumes, nullptr);
  cube->DrawShadowVolume({0, 0, 5, 1}, nullptr, 0);
  EXPECT_EQ(cube->shadowVolumes, nullptr);
  cube->castShadow = false;
  cube->DrawShadowVolume({0, 0, 5, 1}, &light, 0);
  EXPECT_EQ(cube->shadowVolumes, nullptr);
}

TEST(ShadowVolume, CappingDecision) {
  // Cube of radius sqrt(3)/2 = 0.866 at (0, 0, 0); the sphere's point facing a light at
  // (0, 5, 0) is (0, 0.866, 0), and the plane there has normal (0, -1, 0).
  struct Case {
    const char* what;
    KVector4 light;
    KVector4 eye;
    bool capped;
  };
  const Case cases[] = {
      {"eye at infinity", {0, 5, 0, 1}, {0, 10, 0, 0}, true},
      {"light inside the sphere", {0, 0.5f, 0, 1}, {0, 10, 0, 1}, true},
      {"eye between light and object", {0, 5, 0, 1}, {1, 3, 0, 1}, false},
      {"eye just before the plane", {0, 5, 0, 1}, {3, 0.9f, 0, 1}, false},
      {"eye just past the plane", {0, 5, 0, 1}, {3, 0.8f, 0, 1}, true},
      {"eye in the shadow", {0, 5, 0, 1}, {0, -3, 0, 1}, true},
      {"directional, eye on the lit side", {0, 1, 0, 0}, {0, 3, 0, 1}, false},
      {"directional, eye behind", {0, 1, 0, 0}, {0.2f, -3, 0, 1}, true},
  };
  auto cube = MakeCube();
  for (const Case& c : cases) {
    KShadowVolume v;
    v.lightPosition = c.light;
    EXPECT_EQ(ShadowVolumeCapped(v, *cube, c.eye), c.capped) << c.what;
  }
  // Measured from the object's world position, not its local origin.
  cube->SetTransform({0, -10, 0}, {}, {1, 1, 1}, {}, nullptr);
  KShadowVolume v;
  v.lightPosition = {0, 5, 0, 1};
  EXPECT_FALSE(ShadowVolumeCapped(v, *cube, {0, -3, 0, 1}));
  EXPECT_TRUE(ShadowVolumeCapped(v, *cube, {0, -12, 0, 1}));
}

TEST(DepthSort, FacesFarthestFirstAndStableOnTies) {
  // Four triangles with centroid z -1, -5, -1, -3 (two ties) under the identity view.
  std::vector<KVector3> p;
  std::vector<std::array<int, 3>> t;
  for (float z : {-1.0f, -5.0f, -1.0f, -3.0f}) {
    const int b = static_cast<int>(p.size());
    p.insert(p.end(), {{0, 0, z}, {1, 0, z}, {0, 1, z}});
    t.push_back({b, b + 1, b + 2});
  }
  auto m = MakeMesh(p, t);
  m->SortFaces(KMatrix34{});
  std::vector<int> order;
  for (const KSortKey& k : m->faceSortKeys) order.push_back(k.index);
  EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 2}));
  // A view that turns z around reverses the distinct keys; the tie keeps index order.
  KMatrix34 flip;
  flip.m[8] = -1;
  m->SortFaces(flip);
  order.clear();
  for (const KSortKey& k : m->faceSortKeys) order.push_back(k.index);
  EXPECT_EQ(order, (std::vector<int>{0, 2, 3, 1}));
}

TEST(DepthSort, InstancesByCentreThroughInstanceAndView) {
  auto cube = MakeCube();
  cube->instances.resize(3);
  cube->instances[0].transform = KMatrix34::Translation(0, 0, -2);
  cube->instances[1].transform = KMatrix34::Translation(0, 0, -8);
  cube->instances[2].transform = KMatrix34::Translation(0, 0, -4);
  // The view moves everything 10 further away: the order is unchanged, all keys negative.
  cube->SortInstances(KMatrix34::Translation(0, 0, -10));
  ASSERT_EQ(cube->instanceSortKeys.size(), 3u);
  EXPECT_EQ(cube->instanceSortKeys[0].index, 1);
  EXPECT_EQ(cube->instanceSortKeys[1].index, 2);
  EXPECT_EQ(cube->instanceSortKeys[2].index, 0);
  EXPECT_FLOAT_EQ(cube->instanceSortKeys[0].depth, -18);
}

}  // namespace
}  // namespace drux
