// Topology, normals and UV channels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "mesh/uv_channel.h"
#include "mesh_fixtures.h"

namespace drux {
namespace {

using test::MakeBox;
using test::MakeGrid;
using test::MakeMesh;

int CountFlag(const KObject& m, uint32_t flag) {
  int n = 0;
  for (const KEdge& e : m.edges) n += (e.flags & flag) ? 1 : 0;
  return n;
}

TEST(Topology, ClosedCubeAndOpenQuad) {
  auto box = MakeBox();
  box->topologyDirty = true;
  box->BuildTopology();
  EXPECT_EQ(box->EdgeCount(), 18);
  EXPECT_TRUE(box->closed);
  EXPECT_EQ(CountFlag(*box, kEdgeBorder), 0);
  for (const KFace& f : box->faces)
    for (int k = 0; k < 3; ++k) {
      ASSERT_GE(f.neighbour[k], 0);
      const KEdge& e = box->edges[f.edge[k]];
      EXPECT_GE(e.face[1], 0);
    }
  auto quad = MakeGrid(1);
  EXPECT_EQ(quad->EdgeCount(), 5);
  EXPECT_FALSE(quad->closed);
  EXPECT_EQ(CountFlag(*quad, kEdgeBorder), 4);
  // Every edge is listed at both ends.
  int total = 0;
  for (int v = 0; v < quad->VertexCount(); ++v) total += quad->vertices[v].edgeCount;
  EXPECT_EQ(total, 10);
}

TEST(Topology, SmoothingGroupsDecideCreases) {
  struct Case {
    int g0, g1, creases;
  };
  for (const Case& c : {Case{1, 2, 1}, Case{3, 1, 0}, Case{0, 0, 1}, Case{4, 12, 0}}) {
    auto m = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}},
                      {c.g0, c.g1});
    EXPECT_EQ(CountFlag(*m, kEdgeCrease), c.creases) << c.g0 << " / " << c.g1;
    EXPECT_EQ(m->vertices[0].classFlags & kClassCrease, c.creases ? kClassCrease : 0u);
  }
}

TEST(Topology, VertexClassesFollowTheTurningAngleOfTheBorder) {
  // A 2 x 2 grid: corners turn by 90 degrees, edge midpoints run straight, the centre is inside.
  auto m = MakeGrid(2);
  auto at = [&](int x, int y) { return m->vertices[y * 3 + x].classFlags; };
  EXPECT_EQ(at(1, 1), 0u);
  for (auto [x, y] : {std::pair{1, 0}, {0, 1}, {2, 1}, {1, 2}})
    EXPECT_EQ(at(x, y), kClassSmoothBorder);
  // Corners turn by 90 degrees, more than the default smoothing angle (69.9 degrees).
  for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}}) EXPECT_EQ(at(x, y), kClassCorner);
  // A sharp spike (turning by nearly 180 degrees) is a corner as well.
  auto spike = MakeMesh({{0, 0, 0}, {10, 0.1f, 0}, {10, -0.1f, 0}}, {{0, 2, 1}});
  EXPECT_EQ(spike->vertices[0].classFlags, kClassCorner);
  // With a wide smoothing angle a right-angled corner counts as a smooth border.
  auto wide = MakeGrid(1);
  wide->smoothingAngle = 2.0f;
  wide->topologyDirty = true;
  wide->BuildTopology();
  EXPECT_EQ(wide->vertices[0].classFlags, kClassSmoothBorder);
}

// Everything a topology build leaves, as text.
std::string TopologyOf(const KObject& m) {
  std::string out = m.closed ? "closed\n" : "open\n";
  for (const KEdge& e : m.edges)
    out += std::to_string(e.vertex[0]) + "-" + std::to_string(e.vertex[1]) + " f" +
           std::to_string(e.face[0]) + "/" + std::to_string(e.face[1]) + " " +
           std::to_string(e.flags) + "\n";
  for (const KFace& f : m.faces)
    for (int k = 0; k < 3; ++k)
      out += "n" + std::to_string(f.neighbour[k]) + " e" + std::to_string(f.edge[k]) + " ";
  out += "\n";
  for (const KVertex& v : m.vertices)
    out += std::to_string(v.edgeStart) + "+" + std::to_string(v.edgeCount) + " " +
           std::to_string(v.faceStart) + "+" + std::to_string(v.faceCount) + " c" +
           std::to_string(v.classFlags) + "\n";
  for (int32_t i : m.edgePool) out += std::to_string(i) + ",";
  for (int32_t i : m.facePool) out += std::to_string(i) + ",";
  for (uint8_t i : m.faceCornerPool) out += std::to_string(i) + ",";
  return out;
}

// A copy that a modifier deforms builds its topology from the same faces every frame: it takes
// over what the faces alone decide and classifies the moved vertices again. Whatever it kept, the
// result must be a fresh build's, also once the faces or groups change.
TEST(Topology, ARebuildOfTheSameFacesEqualsAFreshBuild) {
  auto grid = MakeGrid(2);
  KObject deformed;
  grid->CopyTo(&deformed, kCopyAll);
  deformed.BuildTopology();
  const uint32_t straight = deformed.vertices[1].classFlags;  // (1, 0): a straight border
  auto fresh = [&](const KObject& m) {
    KObject f;
    m.CopyTo(&f, kCopyAll);
    f.BuildTopology();
    return TopologyOf(f);
  };
  struct Step {
    const char* what;
    std::function<void(KObject&)> change;
  } steps[] = {
      {"a border vertex moved out: its border turns now",
       [](KObject& m) { m.vertices[1].position.y = -1; }},
      {"groups that share no bit: creases", [](KObject& m) { m.faces[0].smoothGroups = 2; }},
      {"a face turned over",
       [](KObject& m) { std::swap(m.faces[3].corner[1], m.faces[3].corner[2]); }},
      {"a face dropped", [](KObject& m) { m.faces.pop_back(); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    KObject source;
    deformed.CopyTo(&source, kCopyAll);
    step.change(source);
    source.CopyTo(&deformed, kCopyAll);  // as a modifier's output takes its input every frame
    deformed.BuildTopology();
    EXPECT_EQ(TopologyOf(deformed), fresh(source));
  }
  EXPECT_NE(deformed.vertices[1].classFlags, straight);
}

TEST(Normals, FaceVertexAndCornerNormals) {
  auto box = MakeBox();
  for (const KFace& f : box->faces) {
    // Outward: the normal points away from the centre.
    const KVector4 c = (box->Corner(f, 0) + box->Corner(f, 1) + box->Corner(f, 2)) * (1.0f / 3);
    EXPECT_GT(f.normal.Dot(c), 0);
    // Default angle 69.9: the faces of a cube side average with their coplanar partner only.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.cornerNormal[k].Dot(f.normal), 1.0f, 1e-6);
  }
  const KVector4& n0 = box->vertices[0].normal;  // corner (-1, -1, -1)
  EXPECT_NEAR(n0.Length(), 1.0f, 1e-6);
  EXPECT_LT(n0.x, 0);

  // Angle 0: every corner normal is its face normal; 2 pi: the plain average of all faces.
  box->smoothingAngle = 0;
  box->SmoothCornerNormals();
  for (const KFace& f : box->faces)
    for (const KVector4& cn : f.cornerNormal) EXPECT_NEAR((cn - f.normal).Length(), 0, 1e-6);
  box->smoothingAngle = 6.2831855f;
  box->SmoothCornerNormals();
  const KFace& f0 = box->faces[0];
  KVector4 sum;
  int count = 0;
  for (int32_t g : box->VertexFaces(f0.corner[0])) sum = sum + box->faces[g].normal, ++count;
  EXPECT_NEAR((f0.cornerNormal[0] - sum * (1.0f / count)).Length(), 0, 1e-6);
}

TEST(Normals, FlipSideNegatesAndToggles) {
  auto box = MakeBox();
  const KVector4 n = box->faces[0].normal, c = box->faces[0].cornerNormal[1];
  box->FlipSide();
  EXPECT_TRUE(box->side);
  EXPECT_EQ(box->faces[0].normal, (KVector4{-n.x, -n.y, -n.z, n.w}));
  EXPECT_EQ(box->faces[0].cornerNormal[1], (KVector4{-c.x, -c.y, -c.z, c.w}));
  EXPECT_EQ(box->faces[0].corner[1], MakeBox()->faces[0].corner[1]);  // winding unchanged
}

TEST(UV, SphericalSeamAndPoleRepair) {
  KUVChannel ch(kUVSpherical, {}, {}, {1, 1, 1}, 0, 0, false, false, false, {1, 1, 1});
  // A triangle straddling the -x axis, where atan2 jumps from pi to -pi.
  auto m = MakeMesh({{-1, 0.1f, 0}, {-1, -0.1f, 0}, {-1, 0, 0.5f}}, {{0, 1, 2}});
  ch.ProjectUVs(*m);
  float lo = 1e9f, hi = -1e9f;
  for (const KVector4& c : ch.faceUVs[0].corner) lo = std::fmin(lo, c.x), hi = std::fmax(hi, c.x);
  EXPECT_LT(hi - lo, 0.5f);
  // A corner at the pole takes the mean u of the other two.
  auto pole = MakeMesh({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  ch.ProjectUVs(*pole);
  const KFaceUV& t = ch.faceUVs[0];
  EXPECT_NEAR(t.corner[0].x, (t.corner[1].x + t.corner[2].x) * 0.5f, 1e-6);
  EXPECT_NEAR(t.corner[0].y, 0, 1e-6);
}

TEST(UV, AtlasPagesAndDominantAxis) {
  auto box = MakeBox();
  KBaseObject::UVWParams p;
  p.type = kUVPlanar;
  p.depth = 1;
  p.page = 3;
  box->MapUVW(p);
  const KUVChannel& ch = *box->uv[0];
  EXPECT_EQ(ch.tileSize, 0.5f);
  EXPECT_EQ(ch.tilesPerRow, 2);
  for (const KFaceUV& f : ch.faceUVs)
    for (const KVector4& c : f.corner) {
      EXPECT_GE(c.x, 0.5f);
      EXPECT_LE(c.x, 1.0f);
      EXPECT_GE(c.y, 0.5f);
      EXPECT_LE(c.y, 1.0f);
    }
  KUVChannel identity;
  EXPECT_EQ(identity.DominantAxis({1, 1, 0, 0}), 0);  // x wins the tie with y
  EXPECT_EQ(identity.DominantAxis({0, 1, 1, 0}), 1);  // y wins the tie with z
  EXPECT_EQ(identity.DominantAxis({0, 0, -2, 0}), 5);
  EXPECT_EQ(identity.DominantAxis({0, -1, 0.5f, 0}), 4);
  // A channel number outside 1..8 selects the nearest channel.
  p.channel = 12;
  box->MapUVW(p);
  EXPECT_NE(box->uv[7], nullptr);
  EXPECT_EQ(box->currentUVChannel, 7);
}

TEST(UV, AppendRepeatsAndCuts) {
  KUVChannel a, b;
  a.ExtendUVs(1);
  for (int i = 0; i < 3; ++i) {
    KFaceUV f;
    f.corner[0].x = static_cast<float>(i + 1);
    b.faceUVs.push_back(f);
  }
  a.AppendUVs(b, 7);  // 3 + 3 + 1
  ASSERT_EQ(a.FaceCount(), 8);
  const float expect[8] = {0, 1, 2, 3, 1, 2, 3, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a.faceUVs[i].corner[0].x, expect[i]);
  a.AppendUVs(a, -1);  // with itself
  EXPECT_EQ(a.FaceCount(), 16);
  KUVChannel none;
  none.AppendUVs(b, 2);  // no array: nothing
  EXPECT_EQ(none.FaceCount(), 0);
}

}  // namespace
}  // namespace drux
