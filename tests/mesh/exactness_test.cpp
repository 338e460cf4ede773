// Bit-for-bit results of Subdiv, Smooth, Reduction, topology, normals and tangents against golden
// digests, so that speed work on those paths cannot change a single output bit.
//
// tests/mesh/golden_exactness.txt holds, per case, a 64-bit FNV-1a digest of every array and flag
// a mesh carries afterwards (vertex and face records field by field, edges, the per-vertex pools,
// UV channels, the reduction order). It was written by the implementation before any of that
// speed work, at commit d306025, with
//   DRUX_WRITE_MESH_GOLDEN=tests/mesh/golden_exactness.txt build/tests/mesh/test_mesh
//       --gtest_filter='Exactness.*'
// Rewriting it from a later commit only makes sense for an intended change of results, and the
// commit message must say which. The scratch fields were dropped from the digests later: the
// file was rewritten then from a tree whose full digests (scratch included) still matched the
// d306025 file, so the remaining fields are still those of d306025. The "degenerate" and "huge"
// reduction cases were added later, their digests written by the reduction as it stood at
// 1e1265b (before its cost search was reworked), which still reproduced every other line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "mesh/reduction.h"
#include "mesh/uv_channel.h"
#include "mesh_fixtures.h"

namespace drux {
namespace {

using test::MakeBox;
using test::MakeGrid;
using test::MakeMesh;

struct Digest {
  uint64_t h = 1469598103934665603ull;
  uint64_t n = 0;
  template <typename T>
  void Add(const T& x) {
    static_assert(std::is_arithmetic_v<T>);
    unsigned char b[sizeof(T)];
    std::memcpy(b, &x, sizeof(T));
    for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
  }
  void Add(const KVector4& v) { Add(v.x), Add(v.y), Add(v.z), Add(v.w); }
  template <typename T, size_t N>
  void Add(const T (&a)[N]) {
    for (const T& x : a) Add(x);
  }
};

using Digests = std::map<std::string, std::string>;

std::string Text(const Digest& d) {
  std::ostringstream s;
  s << d.n << ':' << std::hex << d.h;
  return s.str();
}

// Every array and flag a mesh carries after an operation, except scratch fields that each
// user sets before reading and no result depends on (vertex mark and spare, face scratch and
// light facing, edge new-vertex and spare): a faster path may leave other values there.
Digests MeshDigests(const KObject& m) {
  Digests out;
  Digest v, f, e, pools, flags;
  for (const KVertex& x : m.vertices) {
    v.Add(x.position), v.Add(x.normal), v.Add(x.edgeCount), v.Add(x.edgeStart);
    v.Add(x.faceCount), v.Add(x.faceStart), v.Add(x.classFlags);
    ++v.n;
  }
  for (const KFace& x : m.faces) {
    f.Add(x.corner), f.Add(x.neighbour), f.Add(x.edge), f.Add(x.cornerCount);
    for (int k = 0; k < 3; ++k)
      f.Add(x.cornerNormal[k]), f.Add(x.cornerBitangent[k]), f.Add(x.cornerTangent[k]);
    f.Add(x.normal), f.Add(x.bitangent), f.Add(x.tangent);
    f.Add(x.smoothGroups), f.Add(x.materialId);
    ++f.n;
  }
  for (const KEdge& x : m.edges) {
    e.Add(x.vertex), e.Add(x.face), e.Add(x.flags);
    ++e.n;
  }
  for (int32_t i : m.edgePool) pools.Add(i), ++pools.n;
  for (int32_t i : m.facePool) pools.Add(i), ++pools.n;
  for (bool b : {m.shadowDirty, m.displayListDirty, m.tangentsDirty, m.reductionDirty,
                 m.topologyDirty, m.closed})
    flags.Add(b);
  flags.Add(m.bounds.localMin), flags.Add(m.bounds.localMax), flags.Add(m.bounds.localCentre);
  flags.Add(m.bounds.localRadius);
  out["vertices"] = Text(v);
  out["faces"] = Text(f);
  out["edges"] = Text(e);
  out["pools"] = Text(pools);
  out["flags"] = Text(flags);
  for (int c = 0; c < kUVChannelCount; ++c) {
    if (!m.uv[c]) continue;
    Digest u;
    for (const KFaceUV& x : m.uv[c]->faceUVs) u.Add(x.corner), ++u.n;
    out["uv" + std::to_string(c)] = Text(u);
  }
  if (m.reduction) {
    Digest r;
    for (int32_t x : m.reduction->collapseMap) r.Add(x), ++r.n;
    for (int32_t x : m.reduction->permutation) r.Add(x);
    for (const auto& c : m.reduction->faceCorners) r.Add(c[0]), r.Add(c[1]), r.Add(c[2]);
    out["reduction"] = Text(r);
  }
  return out;
}

// [SECTION] Meshes

std::unique_ptr<KObject> Shape(int x, int y, int type, bool mapped = false) {
  auto m = std::make_unique<KObject>();
  BuildShape(*m, x, y, type, {3, 2, 2}, {5, 1, 1}, {});
  for (KFace& f : m->faces) f.smoothGroups = 1;
  if (mapped) {
    KBaseObject::UVWParams p;
    p.type = kUVSpherical;
    m->MapUVW(p);
    p.type = kUVBox, p.channel = 3, p.depth = 1, p.page = 2;
    m->MapUVW(p);
  }
  m->RecomputeNormals();
  return m;
}

// Two smoothing groups meeting along creases, and a vertex noise so no two costs tie by symmetry.
std::unique_ptr<KObject> Creased() {
  auto m = Shape(10, 9, 3);
  for (int i = 0; i < m->FaceCount(); ++i) m->faces[i].smoothGroups = (i / 7) % 3 == 0 ? 2 : 5;
  m->ApplyVertexNoise(0, 4, {0.03f, 0.03f, 0.03f});
  m->topologyDirty = true;
  m->RecomputeNormals();
  return m;
}

// Three faces on one edge (the back-link message), a dangling fin and an unused vertex.
std::unique_ptr<KObject> NonManifold() {
  return MakeMesh({{0, 0, 0},
                   {1, 0, 0},
                   {0.5f, 1, 0},
                   {0.5f, -1, 0.2f},
                   {0.5f, 0, 1},
                   {3, 3, 3},
                   {2, 0.5f, 0.3f}},
                  {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {1, 6, 2}});
}

std::unique_ptr<KObject> UnevenPlane() {
  return MakeMesh({{0, 0, 0}, {0.2f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2f, 1, 0}, {1, 1, 0}},
                  {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}});
}

std::unique_ptr<KObject> Noisy() {
  auto m = Shape(16, 16, 3);
  m->ApplyVertexNoise(0, 9, {0.05f, 0.05f, 0.05f});
  m->RecomputeNormals();
  return m;
}

std::unique_ptr<KObject> Sponge() {
  auto m = std::make_unique<KObject>();
  BuildSponge(*m, 1, 0.3f, 0.1f, 5);  // many equal cubes: ties everywhere
  return m;
}

// Faces that repeat a corner (one repeats all three) and faces given twice, once either way
// round: the reduction's lists then hold a triangle twice.
std::unique_ptr<KObject> Degenerate() {
  auto m = MakeGrid(6);
  for (size_t i = 0; i < m->faces.size(); i += 7) m->faces[i].corner[1] = m->faces[i].corner[0];
  m->faces[10].corner[0] = m->faces[10].corner[1] = m->faces[10].corner[2];
  const size_t n = m->faces.size();
  for (size_t i = 3; i < n; i += 11) m->faces.push_back(m->faces[i]);
  for (size_t i = 5; i < n; i += 13) {
    KFace f = m->faces[i];
    std::swap(f.corner[0], f.corner[1]);
    m->faces.push_back(f);
  }
  return m;
}

// A ridged open grid so large that every inner edge costs more than the starting cost: inner
// vertices go without a target while their triangles stay, border vertices collapse among them.
std::unique_ptr<KObject> Huge() {
  auto m = MakeGrid(6);
  for (int i = 0; i < m->VertexCount(); ++i) {
    KVector4& p = m->vertices[i].position;
    p = {p.x * 6e9f, p.y * 6e9f, ((i % 7) % 2) * 0.7e9f, 1};
  }
  return m;
}

std::unique_ptr<KObject> Ring(int x, int y) {
  auto m = Shape(x, y, 4);
  for (KVertex& v : m->vertices) v.position = {v.position.x * 2, v.position.y * 2, v.position.z, 1};
  m->RecomputeNormals();
  return m;
}

const std::map<std::string, std::function<std::unique_ptr<KObject>()>>& Meshes() {
  static const std::map<std::string, std::function<std::unique_ptr<KObject>()>> meshes = {
      {"box", [] { return MakeBox(); }},
      {"blob", [] { return Shape(9, 7, 3); }},
      {"mapped", [] { return Shape(12, 10, 3, true); }},
      {"torus", [] { return Shape(8, 6, 1); }},
      {"ring", [] { return Ring(12, 8); }},
      {"grid", [] { return MakeGrid(5); }},
      {"plane", UnevenPlane},
      {"creased", Creased},
      {"nonmanifold", NonManifold},
      {"noisy", Noisy},
      {"sponge", Sponge},
      {"degenerate", Degenerate},
      {"huge", Huge},
  };
  return meshes;
}

// [SECTION] Cases

struct Case {
  std::string name;
  std::string mesh;
  std::function<void(KObject&)> run;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  struct Div {
    int n, s, c;
  };
  for (const auto& [name, make] : Meshes()) {
    // "degenerate" and "huge" are there for the reduction's corner cases.
    if (name == "sponge" || name == "noisy" || name == "degenerate" || name == "huge") continue;
    for (const Div d : {Div{1, 0, 0}, Div{2, 0, 0}, Div{2, 1, 0}, Div{2, 0, 1}, Div{3, 1, 2},
                        Div{3, 2, 3}, Div{3, 0, 5}}) {
      cases.push_back({"subdiv" + std::to_string(d.n) + std::to_string(d.s) + std::to_string(d.c),
                       name, [d](KObject& m) { m.Subdivide(d.n, d.s, d.c); }});
    }
    cases.push_back({"smooth3x255", name, [](KObject& m) { m.ApplySmooth(3, 255); }});
    cases.push_back({"smooth2x77", name, [](KObject& m) { m.ApplySmooth(2, 77); }});
  }
  for (const char* name : {"blob", "mapped", "ring", "grid", "creased", "noisy", "sponge", "box",
                           "nonmanifold", "plane", "degenerate", "huge"}) {
    for (int amount : {0, 51, 128, 204, 254, 255})
      cases.push_back({"reduce" + std::to_string(amount), name,
                       [amount](KObject& m) { m.Reduce(static_cast<float>(amount) / 255.0f); }});
    cases.push_back({"reduce2x", name, [](KObject& m) {
                       m.Reduce(0.3f);
                       m.Reduce(0.5f);
                     }});
  }
  for (const char* name : {"mapped", "creased", "noisy", "nonmanifold"}) {
    for (float angle : {0.0f, 0.3f, kDefaultSmoothingAngle, 6.2831855f})
      cases.push_back({"normals" + std::to_string(angle), name, [angle](KObject& m) {
                         m.smoothingAngle = angle;
                         m.topologyDirty = true;
                         m.RecomputeNormals();
                         m.ComputeTangents(0);
                         m.ComputeTangents(2);
                       }});
  }
  // The benchmark's sizes: Subdiv of a 2,000-face ring, Reduction of a 25,000-vertex one, normals
  // of a large closed Shape.
  cases.push_back({"subdiv200", "", [](KObject& m) {
                     auto r = Ring(50, 20);
                     r->CopyTo(&m, kCopyAll);
                     m.Subdivide(2, 0, 0);
                   }});
  cases.push_back({"reduce204", "", [](KObject& m) {
                     auto r = Ring(250, 100);
                     r->CopyTo(&m, kCopyAll);
                     m.Reduce(204.0f / 255.0f);
                   }});
  cases.push_back({"normals", "", [](KObject& m) {
                     auto r = Shape(160, 100, 3);
                     r->CopyTo(&m, kCopyAll);
                     m.topologyDirty = true;
                     m.RecomputeNormals();
                   }});
  return cases;
}

const char* const kGolden = DRUX_SOURCE_DIR "/tests/mesh/golden_exactness.txt";

// case -> key -> digest
std::map<std::string, Digests> RunAll() {
  std::map<std::string, Digests> all;
  for (const Case& c : Cases()) {
    KObject m;
    if (!c.mesh.empty()) {
      auto src = Meshes().at(c.mesh)();
      m.fullCopyPending = true;
      src->CopyTo(&m, kCopyAll);  // as the operators do: the modifier works on a copy
    }
    c.run(m);
    all[c.name + "/" + (c.mesh.empty() ? "large" : c.mesh)] = MeshDigests(m);
  }
  return all;
}

TEST(Exactness, EveryOutputBitMatchesThePreOptimizationImplementation) {
  const std::map<std::string, Digests> now = RunAll();
  if (const char* path = std::getenv("DRUX_WRITE_MESH_GOLDEN")) {
    std::ofstream out(path);
    for (const auto& [name, digests] : now)
      for (const auto& [key, value] : digests) out << name << ' ' << key << ' ' << value << '\n';
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(kGolden);
  ASSERT_TRUE(in) << kGolden;
  std::map<std::string, Digests> golden;
  std::string name, key, value;
  while (in >> name >> key >> value) golden[name][key] = value;
  ASSERT_EQ(golden.size(), now.size()) << "the case list and the golden file disagree";
  for (const auto& [n, digests] : now) {
    ASSERT_TRUE(golden.count(n)) << n;
    EXPECT_EQ(golden.at(n).size(), digests.size()) << n;
    for (const auto& [k, v] : digests) EXPECT_EQ(golden.at(n)[k], v) << n << ' ' << k;
  }
}

}  // namespace
}  // namespace drux
