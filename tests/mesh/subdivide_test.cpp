// Subdivision (against OpenSubdiv's Loop scheme), smoothing and reduction.
#include <gtest/gtest.h>

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "mesh/reduction.h"
#include "mesh/uv_channel.h"
#include "mesh_fixtures.h"

namespace drux {
namespace {

using test::MakeBox;
using test::MakeGrid;
using test::MakeMesh;

// [SECTION] Subdivision

TEST(Subdiv, FaceCountsAndTheFaceCap) {
  struct Row {
    int faces, div, expected;
  };
  for (const Row& r : {Row{12, 2, 192}, Row{12, 5, 12288}, Row{100, 5, 25600}, Row{12, 0, 12}}) {
    std::unique_ptr<KObject> m;
    if (r.faces == 12) {
      m = MakeBox();
    } else {
      m = std::make_unique<KObject>();
      BuildShape(*m, 6, 11, 5, {1, 1, 1}, {0, 1, 1}, {});  // 5 x 10 quads
    }
    ASSERT_EQ(m->FaceCount(), r.faces);
    m->Subdivide(r.div, 0, 0);
    EXPECT_EQ(m->FaceCount(), r.expected) << r.faces << " faces, Div " << r.div;
    EXPECT_TRUE(m->CheckConsistency());
  }
}

TEST(Subdiv, SharpnessSplitsLinearlyFirstAndTheLastLevelAlwaysSmooths) {
  auto linear = MakeBox();
  linear->Subdivide(2, 1, 0);
  auto smooth = MakeBox();
  smooth->Subdivide(2, 0, 0);
  auto once = MakeBox();
  once->Subdivide(1, 5, 5);  // Div 1 smooths whatever Sharpness says
  // Smoothing pulls the cube's corners inward; a linear first level keeps more of the cube.
  EXPECT_LT(once->vertices[0].position.Length(), std::sqrt(3.0f) - 0.1f);
  EXPECT_GT(linear->vertices[0].position.Length(), smooth->vertices[0].position.Length());
}

TEST(Subdiv, OpenPlaneKeepsBordersOnTheCurveAndCornersFixed) {
  // Border vertices of an uneven border: with the turning-angle rule the vertex at x = 0.2 is a
  // smooth border vertex and moves along the border to 0.75 * 0.2 + 0.125 * (0 + 1).
  auto m = MakeMesh({{0, 0, 0}, {0.2f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2f, 1, 0}, {1, 1, 0}},
                    {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}});
  EXPECT_EQ(m->vertices[1].classFlags, kClassSmoothBorder);
  EXPECT_EQ(m->vertices[0].classFlags, kClassCorner);
  m->Subdivide(1, 0, 0);
  EXPECT_NEAR(m->vertices[1].position.x, 0.275f, 1e-6);
  EXPECT_EQ(m->vertices[1].position.y, 0.0f);
  for (int c : {0, 2, 3, 5})
    EXPECT_EQ(m->vertices[c].position,
              MakeMesh({{0, 0, 0}, {0.2f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2f, 1, 0}, {1, 1, 0}},
                       {{0, 1, 4}})
                  ->vertices[c]
                  .position);

  auto grid = MakeGrid(4);
  grid->Subdivide(3, 0, 0);
  for (const KVertex& v : grid->vertices) {
    const KVector4& p = v.position;
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_GE(p.x, 0.0f);
    EXPECT_LE(p.x, 1.0f);
    EXPECT_GE(p.y, 0.0f);
    EXPECT_LE(p.y, 1.0f);
  }
  // The four corners did not move.
  int corners = 0;
  for (const KVertex& v : grid->vertices)
    corners += (v.position.x == 0 || v.position.x == 1) && (v.position.y == 0 || v.position.y == 1);
  EXPECT_EQ(corners, 4);
}

struct OsdVertex {
  float x = 0, y = 0, z = 0;
  void Clear(void* = nullptr) { x = y = z = 0; }
  void AddWithWeight(const OsdVertex& s, float w) {
    x += w * s.x;
    y += w * s.y;
    z += w * s.z;
  }
};

std::vector<OsdVertex> OsdLoop(const KObject& m, int levels) {
  using namespace OpenSubdiv;
  using Descriptor = Far::TopologyDescriptor;
  std::vector<int> counts(m.faces.size(), 3), indices;
  for (const KFace& f : m.faces) indices.insert(indices.end(), f.corner, f.corner + 3);
  Descriptor desc;
  desc.numVertices = m.VertexCount();
  desc.numFaces = m.FaceCount();
  desc.numVertsPerFace = counts.data();
  desc.vertIndicesPerFace = indices.data();
  Sdc::Options options;
  options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
  std::unique_ptr<Far::TopologyRefiner> refiner(Far::TopologyRefinerFactory<Descriptor>::Create(
      desc, Far::TopologyRefinerFactory<Descriptor>::Options(Sdc::SCHEME_LOOP, options)));
  refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(levels));
  std::vector<OsdVertex> all(static_cast<size_t>(refiner->GetNumVerticesTotal()));
  for (int i = 0; i < m.VertexCount(); ++i) {
    const KVector4& p = m.vertices[i].position;
    all[i] = {p.x, p.y, p.z};
  }
  Far::PrimvarRefiner primvar(*refiner);
  OsdVertex* src = all.data();
  for (int level = 1; level <= levels; ++level) {
    OsdVertex* dst = src + refiner->GetLevel(level - 1).GetNumVertices();
    primvar.Interpolate(level, src, dst);
    src = dst;
  }
  return {src, src + refiner->GetLevel(levels).GetNumVertices()};
}

TEST(Subdiv, LoopPositionsMatchOpenSubdivOnAClosedMesh) {
  auto sphere = std::make_unique<KObject>();
  BuildShape(*sphere, 9, 7, 3, {3, 2, 2}, {5, 1, 1}, {});  // closed, uneven valences
  for (KFace& f : sphere->faces) f.smoothGroups = 1;
  const std::vector<OsdVertex> ref = OsdLoop(*sphere, 2);
  sphere->Subdivide(2, 0, 0);
  ASSERT_EQ(sphere->VertexCount(), static_cast<int>(ref.size()));
  // Vertex numbering differs between the two; compare each of ours with its nearest reference.
  double worst = 0;
  for (const KVertex& v : sphere->vertices) {
    double best = 1e30;
    for (const OsdVertex& r : ref)
      best = std::min(best, std::hypot(double(v.position.x) - r.x, double(v.position.y) - r.y,
                                       double(v.position.z) - r.z));
    worst = std::max(worst, best);
  }
  EXPECT_LT(worst, 1e-5);
}

// The topology a fresh search finds on a copy of `m` (edges, lists, classes, neighbours) is the
// one `m` carries.
void ExpectSameTopologyAsASearch(const KObject& m) {
  ASSERT_FALSE(m.topologyDirty);
  KObject searched;
  m.CopyTo(&searched, kCopyAll);
  searched.topologyDirty = true;
  searched.BuildTopology();
  EXPECT_EQ(m.closed, searched.closed);
  EXPECT_EQ(m.facePool, searched.facePool);
  EXPECT_EQ(m.faceCornerPool, searched.faceCornerPool);
  EXPECT_EQ(m.edgePool, searched.edgePool);
  ASSERT_EQ(m.EdgeCount(), searched.EdgeCount());
  for (int32_t e = 0; e < m.EdgeCount(); ++e) {
    const KEdge &a = m.edges[e], &b = searched.edges[e];
    ASSERT_TRUE(a.vertex[0] == b.vertex[0] && a.vertex[1] == b.vertex[1] &&
                a.face[0] == b.face[0] && a.face[1] == b.face[1] && a.flags == b.flags)
        << "edge " << e;
  }
  for (int32_t v = 0; v < m.VertexCount(); ++v) {
    const KVertex &a = m.vertices[v], &b = searched.vertices[v];
    ASSERT_TRUE(a.faceStart == b.faceStart && a.faceCount == b.faceCount &&
                a.edgeStart == b.edgeStart && a.edgeCount == b.edgeCount &&
                a.classFlags == b.classFlags)
        << "vertex " << v;
  }
  for (int32_t f = 0; f < m.FaceCount(); ++f)
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(m.faces[f].neighbour[k], searched.faces[f].neighbour[k]) << "face " << f;
      ASSERT_EQ(m.faces[f].edge[k], searched.faces[f].edge[k]) << "face " << f;
    }
}

int SharpEdges(const KObject& m) {
  int n = 0;
  for (const KEdge& e : m.edges) n += e.flags != 0;
  return n;
}

// Each level's topology is worked out from the coarser level's; searching the result afresh must
// find the same edges, lists, classes and neighbours, on open, creased and closed meshes.
TEST(Subdiv, RefinedTopologyEqualsASearchOfTheResult) {
  auto creased = MakeBox();  // six smoothing groups: creases along every cube edge
  auto groupless = MakeGrid(4);
  groupless->faces[3].smoothGroups = 0;  // a face in no group: its inner edges are creases
  groupless->faces[7].smoothGroups = 2;
  auto ring = std::make_unique<KObject>();
  BuildShape(*ring, 12, 8, 4, {3, 2, 2}, {5, 1, 1}, {});
  for (KFace& f : ring->faces) f.smoothGroups = 1;
  struct Row {
    const char* name;
    KObject* mesh;
    int div, crease;
    bool sharpEdges;  // borders or creases left on the result
  };
  for (const Row& r : {Row{"creased box", creased.get(), 2, 1, true},
                       Row{"open grid", groupless.get(), 3, 2, true},
                       Row{"closed ring", ring.get(), 2, 0, false}}) {
    SCOPED_TRACE(r.name);
    r.mesh->Subdivide(r.div, 0, r.crease);
    ExpectSameTopologyAsASearch(*r.mesh);
    EXPECT_EQ(SharpEdges(*r.mesh) > 0, r.sharpEdges);
  }
}

// Face arrays a copy cuts back are kept and handed to the next subdivision with their old
// records in them. Whatever those hold, a Subdiv run on top of them gives exactly the faces of a
// run on fresh arrays, on the derived path (a ring) and the searched one (three faces on an edge).
TEST(Subdiv, KeptFaceArraysLeaveNothingOfTheirEarlierRecords) {
  KFace junk;
  std::memset(static_cast<void*>(&junk), 0x5a, sizeof junk);  // every field nonsense
  auto ring = std::make_unique<KObject>();
  BuildShape(*ring, 10, 6, 4, {3, 2, 2}, {5, 1, 1}, {});
  for (KFace& f : ring->faces) f.smoothGroups = 1;
  auto fin = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, -1, 0.2f}, {0.5f, 0, 1}},
                      {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
  for (KObject* source : {ring.get(), fin.get()}) {
    for (int div : {1, 2}) {
      SCOPED_TRACE(std::to_string(source->FaceCount()) + " faces, Div " + std::to_string(div));
      KObject fresh;
      source->CopyTo(&fresh, kCopyAll);
      fresh.Subdivide(div, 0, 0);
      // The keeper emptied, then given arrays of junk of exactly the sizes each level takes.
      for (int i = 0; i < 3; ++i) TakeFaceArray(0);
      for (size_t faces = static_cast<size_t>(source->FaceCount()) * 4, level = 1;
           level <= static_cast<size_t>(div); ++level, faces *= 4) {
        std::vector<KFace> kept(faces, junk);
        GiveFaceArray(kept);
        ASSERT_TRUE(kept.empty());
      }
      KObject reused;
      source->CopyTo(&reused, kCopyAll);
      reused.Subdivide(div, 0, 0);
      ASSERT_EQ(reused.FaceCount(), fresh.FaceCount());
      for (int32_t f = 0; f < fresh.FaceCount(); ++f)
        ASSERT_TRUE(std::memcmp(&reused.faces[f], &fresh.faces[f], sizeof(KFace)) == 0)
            << "face " << f;
    }
  }
}

// Irregular open meshes: faces wound either way round, holes, smoothing groups from none to
// several, a bent surface. Two levels at once (the second worked out from the first) must give
// the same positions, bit for bit, as one level twice (each level's topology searched), and the
// same topology as a search.
TEST(Subdiv, RefinedLevelsMatchSearchedLevelsOnIrregularMeshes) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    uint32_t state = seed * 2654435761u;
    auto next = [&] {
      state = state * 1664525u + 1013904223u;
      return state >> 8;
    };
    const int n = 6;
    std::vector<KVector3> pos;
    for (int y = 0; y <= n; ++y)
      for (int x = 0; x <= n; ++x)
        pos.push_back({static_cast<float>(x), static_cast<float>(y),
                       static_cast<float>(next() % 1000) / 1000.0f});
    std::vector<std::array<int, 3>> tris;
    std::vector<int> groups;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
        for (std::array<int, 3> t : {std::array<int, 3>{a, b, d}, std::array<int, 3>{a, d, c}}) {
          if (next() % 10 == 0) continue;              // a hole
          if (next() % 4 == 0) std::swap(t[1], t[2]);  // wound the other way
          tris.push_back(t);
          groups.push_back(static_cast<int>(next() % 4));  // 0: in no group at all
        }
      }
    auto twice = MakeMesh(pos, tris, groups);
    auto once = MakeMesh(pos, tris, groups);
    twice->Subdivide(2, 0, 0);
    once->Subdivide(1, 0, 0);
    once->Subdivide(1, 0, 0);
    ASSERT_EQ(twice->VertexCount(), once->VertexCount());
    for (int32_t v = 0; v < twice->VertexCount(); ++v) {
      const KVector4 &p = twice->vertices[v].position, &q = once->vertices[v].position;
      ASSERT_TRUE(std::memcmp(&p, &q, sizeof p) == 0) << "vertex " << v;
    }
    ExpectSameTopologyAsASearch(*twice);
    EXPECT_GT(SharpEdges(*twice), 0);
    auto creasedLevels = MakeMesh(pos, tris, groups);
    creasedLevels->Subdivide(3, 1, 2);
    ExpectSameTopologyAsASearch(*creasedLevels);
  }
}
TEST(Smooth, ZeroStrengthOnlyRecomputesNormals) {
  auto box = MakeBox();
  std::vector<KVertex> before = box->vertices;
  box->vertices[0].normal = {};
  box->ApplySmooth(3, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(box->vertices[i].position, before[i].position);
  EXPECT_NEAR(box->vertices[0].normal.Length(), 1.0f, 1e-6);
  box->ApplySmooth(1, 255);  // full strength: every vertex at the mean of its neighbours
  EXPECT_LT(box->vertices[7].position.Length(), std::sqrt(3.0f));
}

// [SECTION] Reduction

std::unique_ptr<KObject> Blob(int tess) {
  auto m = std::make_unique<KObject>();
  BuildShape(*m, tess, tess, 3, {3, 2, 2}, {5, 1, 1}, {});
  return m;
}

TEST(Reduction, HeapGivesTheSameCollapseOrderAsTheLinearScan) {
  std::vector<std::unique_ptr<KObject>> meshes;
  meshes.push_back(Blob(24));
  meshes.push_back(MakeGrid(9));  // borders
  auto sponge = std::make_unique<KObject>();
  BuildSponge(*sponge, 1, 0.3f, 0.1f, 5);  // many ties: equal cubes
  meshes.push_back(std::move(sponge));
  auto noisy = Blob(16);
  noisy->ApplyVertexNoise(0, 9, {0.05f, 0.05f, 0.05f});
  meshes.push_back(std::move(noisy));
  for (auto& m : meshes) {
    KObject a, b;
    m->CopyTo(&a, kCopyAll);
    m->CopyTo(&b, kCopyAll);
    KReductionMesh heap(&a), scan(&b);
    heap.Build(false);
    scan.Build(true);
    EXPECT_EQ(heap.permutation, scan.permutation);
    EXPECT_EQ(heap.collapseMap, scan.collapseMap);
    EXPECT_EQ(heap.faceCorners, scan.faceCorners);
    for (int i = 1; i < static_cast<int>(heap.collapseMap.size()); ++i)
      EXPECT_LT(heap.collapseMap[i], i);  // every position collapses onto an earlier one
  }
}

TEST(Reduction, AmountZeroKeepsAllAmountFullDropsAllAndMonotoneBetween) {
  auto base = Blob(30);
  const int F = base->FaceCount();
  int last = F + 1;
  for (int amount = 0; amount <= 255; amount += 15) {
    KObject m;
    base->CopyTo(&m, kCopyAll);
    m.MapUVW({});
    m.Reduce(static_cast<float>(amount) / 255.0f);
    if (amount == 0) {
      EXPECT_EQ(m.FaceCount(), F);  // nothing degenerate to drop
    }
    EXPECT_LE(m.FaceCount(), last) << amount;
    last = m.FaceCount();
    if (m.FaceCount() > 0) {
      EXPECT_TRUE(m.CheckConsistency());
      EXPECT_EQ(m.uv[0]->FaceCount(), m.FaceCount());
    }
  }
  KObject all;
  base->CopyTo(&all, kCopyAll);
  all.Reduce(1.0f);
  EXPECT_EQ(all.FaceCount(), 0);
  EXPECT_EQ(all.VertexCount(), base->VertexCount());
}

// Each edge's number of faces, undirected.
std::map<std::pair<int32_t, int32_t>, int> EdgeUses(const KObject& m) {
  std::map<std::pair<int32_t, int32_t>, int> uses;
  for (const KFace& f : m.faces)
    for (int k = 0; k < 3; ++k) {
      const int32_t a = f.corner[k], b = f.corner[(k + 1) % 3];
      ++uses[{std::min(a, b), std::max(a, b)}];
    }
  return uses;
}

// The collapses keep a dense closed mesh closed; the rule that dropped every thin face they
// leave did not (865 open edges at Amount 128 on this 59,168-face shape, none at 3,698 faces).
// Thin faces that tear nothing still go: a sliver on the border of an open mesh.
TEST(Reduction, ADenseClosedMeshStaysClosed) {
  for (int tess : {43, 172}) {
    KObject base;
    BuildShape(base, tess, tess, 1, {3, 2, 2}, {5, 1, 1}, {});
    for (const auto& [edge, n] : EdgeUses(base)) ASSERT_EQ(n, 2);
    for (int amount : tess == 43 ? std::vector<int>{64, 128, 204} : std::vector<int>{128}) {
      KObject m;
      base.CopyTo(&m, kCopyAll);
      m.Reduce(static_cast<float>(amount) / 255.0f);
      ASSERT_GT(m.FaceCount(), 0);
      int open = 0, over = 0;
      for (const auto& [edge, n] : EdgeUses(m)) open += n == 1, over += n > 2;
      EXPECT_EQ(open, 0) << tess << " amount " << amount;
      EXPECT_EQ(over, 0) << tess << " amount " << amount;
      m.BuildTopology();
      EXPECT_TRUE(m.closed) << tess << " amount " << amount;
    }
  }
  // Three points in a row, collapsed into a flat sliver on the border of an open strip.
  auto strip = MakeMesh({{0, 0, 0}, {0.2f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2f, 1, 0}, {1, 1, 0}},
                        {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}});
  strip->Reduce(128.0f / 255.0f);
  EXPECT_EQ(strip->FaceCount(), 0);
}

TEST(Reduction, RepeatedReduceOnTheSameMeshStaysConsistent) {
  auto m = Blob(20);
  m->Reduce(0.5f);
  const int first = m->FaceCount();
  m->Reduce(0.5f);
  EXPECT_LE(m->FaceCount(), first);
  EXPECT_GT(m->FaceCount(), 0);
  EXPECT_TRUE(m->CheckConsistency());
}

}  // namespace
}  // namespace drux
