// mesh_bench - subdivision against OpenSubdiv (uniform Loop refinement plus a plain normals pass,
// the work ours does too), reduction against meshoptimizer and against the
// quadratic minimum search, and topology + normals of a large Shape.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "foundation/work_split.h"
#include "mesh/object.h"
#include "mesh/operators.h"
#include "mesh/reduction.h"

namespace drux {
namespace {

// A closed superformula blob (type 3): 2 X (Y - 2) faces, 2 + X (Y - 2) vertices. Its poles have
// valence X.
std::unique_ptr<KObject> Blob(int X, int Y) {
  auto m = std::make_unique<KObject>();
  BuildShape(*m, X, Y, 3, {3, 2, 2}, {5, 1, 1}, {});
  for (KFace& f : m->faces) f.smoothGroups = 1;
  return m;
}

// A closed ring (type 4) with valence 6 everywhere: 2 X Y faces, X Y vertices.
std::unique_ptr<KObject> Ring(int X, int Y) {
  auto m = std::make_unique<KObject>();
  BuildShape(*m, X, Y, 4, {3, 2, 2}, {5, 1, 1}, {});
  for (KVertex& v : m->vertices) v.position = {v.position.x * 2, v.position.y * 2, v.position.z, 1};
  for (KFace& f : m->faces) f.smoothGroups = 1;
  return m;
}

// [SECTION] Subdivision: 2,000 faces to 32,000
//
// Ours with one thread (/threads:1) and with the work pool's default (/threads:0, the hardware
// threads). On a machine shared with others the second core comes and goes, so every case runs
// several times and the median is the figure to read.

void PoolThreads(benchmark::State& state) {
  SetWorkThreadCount(state.range(0) == 1 ? 1 : 0);
  state.counters["pool"] = WorkThreadCount();
}

void BM_SubdivDrux(benchmark::State& state) {
  PoolThreads(state);
  auto base = Ring(50, 20);  // 2000 faces
  KObject m;
  for (auto _ : state) {
    m.fullCopyPending = true;
    base->CopyTo(&m, kCopyAll);  // what the operator does on every run
    m.Subdivide(2, 0, 0);        // includes normals and corner normals of the result
    benchmark::DoNotOptimize(m.faces.data());
  }
  state.counters["faces"] = m.FaceCount();
}
#define SUBDIV(fn) \
  BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)
SUBDIV(BM_SubdivDrux)->Arg(1)->Arg(0)->ArgName("threads");

// The normals pass over the above's 32,000-face result, with the topology already known.
void BM_SubdivDruxNormals(benchmark::State& state) {
  PoolThreads(state);
  auto m = Ring(50, 20);
  m->Subdivide(2, 0, 0);
  for (auto _ : state) {
    m->RecomputeNormals();  // topology known: bounds, face, vertex and corner normals
    benchmark::DoNotOptimize(m->faces.data());
  }
  state.counters["faces"] = m->FaceCount();
}
SUBDIV(BM_SubdivDruxNormals)->Arg(1)->Arg(0)->ArgName("threads");

struct OsdVertex {
  float x = 0, y = 0, z = 0;
  void Clear(void* = nullptr) { x = y = z = 0; }
  void AddWithWeight(const OsdVertex& s, float w) {
    x += w * s.x;
    y += w * s.y;
    z += w * s.z;
  }
};

void BM_SubdivOpenSubdiv(benchmark::State& state) {
  using namespace OpenSubdiv;
  auto base = Ring(50, 20);
  std::vector<int> counts(base->faces.size(), 3), indices;
  for (const KFace& f : base->faces) indices.insert(indices.end(), f.corner, f.corner + 3);
  int faces = 0;
  for (auto _ : state) {
    Far::TopologyDescriptor desc;
    desc.numVertices = base->VertexCount();
    desc.numFaces = base->FaceCount();
    desc.numVertsPerFace = counts.data();
    desc.vertIndicesPerFace = indices.data();
    Sdc::Options options;
    options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    std::unique_ptr<Far::TopologyRefiner> refiner(
        Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Create(
            desc, Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Options(Sdc::SCHEME_LOOP,
                                                                                options)));
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(2));
    std::vector<OsdVertex> all(static_cast<size_t>(refiner->GetNumVerticesTotal()));
    for (int i = 0; i < base->VertexCount(); ++i) {
      const KVector4& p = base->vertices[i].position;
      all[i] = {p.x, p.y, p.z};
    }
    Far::PrimvarRefiner primvar(*refiner);
    OsdVertex* src = all.data();
    for (int level = 1; level <= 2; ++level) {
      OsdVertex* dst = src + refiner->GetLevel(level - 1).GetNumVertices();
      primvar.Interpolate(level, src, dst);
      src = dst;
    }
    // A plain normals pass over the result, as ours ends with: face normals, and vertex normals
    // as the normalised sum of the faces around each vertex.
    const Far::TopologyLevel& last = refiner->GetLevel(2);
    faces = last.GetNumFaces();
    const OsdVertex* pos = src;
    std::vector<float> faceNormal(static_cast<size_t>(faces) * 3);
    std::vector<float> vertexNormal(static_cast<size_t>(last.GetNumVertices()) * 3, 0.0f);
    for (int f = 0; f < faces; ++f) {
      const Far::ConstIndexArray fv = last.GetFaceVertices(f);
      const OsdVertex &a = pos[fv[0]], &b = pos[fv[1]], &c = pos[fv[2]];
      const float ax = b.x - a.x, ay = b.y - a.y, az = b.z - a.z;
      const float bx = c.x - a.x, by = c.y - a.y, bz = c.z - a.z;
      float n[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
      const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (float& x : n) x = l > 0.0f ? x / l : 0.0f;
      for (int k = 0; k < 3; ++k) {
        faceNormal[static_cast<size_t>(f) * 3 + k] = n[k];
        for (int j = 0; j < 3; ++j) vertexNormal[static_cast<size_t>(fv[j]) * 3 + k] += n[k];
      }
    }
    for (size_t v = 0; v < vertexNormal.size(); v += 3) {
      float* n = &vertexNormal[v];
      const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (l > 0.0f)
        for (int k = 0; k < 3; ++k) n[k] /= l;
    }
    benchmark::DoNotOptimize(all.data());
    benchmark::DoNotOptimize(faceNormal.data());
    benchmark::DoNotOptimize(vertexNormal.data());
  }
  state.counters["faces"] = faces;
}
SUBDIV(BM_SubdivOpenSubdiv);

// [SECTION] Reduction: 25,000 vertices to 20 %

constexpr float kAmount = 204.0f / 255.0f;

// Largest distance from a sample of the original vertices to the reduced surface.
double SurfaceError(const KObject& original, const std::vector<KVector3>& pos,
                    const std::vector<uint32_t>& tri) {
  auto pointTriangle = [](const KVector3& p, const KVector3& a, const KVector3& b,
                          const KVector3& c) {
    // Closest point on a triangle (Ericson, Real-Time Collision Detection 5.1.5).
    const KVector3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return Length(ap);
    const KVector3 bp = p - b;
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return Length(bp);
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return Length(ap - ab * (d1 / (d1 - d3)));
    const KVector3 cp = p - c;
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return Length(cp);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return Length(ap - ac * (d2 / (d2 - d6)));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
      return Length(p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
    const float denom = 1 / (va + vb + vc);
    return Length(p - (a + ab * (vb * denom) + ac * (vc * denom)));
  };
  double worst = 0;
  for (int i = 0; i < original.VertexCount(); i += 7) {
    const KVector4& q = original.vertices[i].position;
    const KVector3 p{q.x, q.y, q.z};
    float best = 1e30f;
    for (size_t t = 0; t + 2 < tri.size(); t += 3)
      best = std::min(best, pointTriangle(p, pos[tri[t]], pos[tri[t + 1]], pos[tri[t + 2]]));
    worst = std::max(worst, static_cast<double>(best));
  }
  return worst;
}

void Report(benchmark::State& state, const KObject& original, const std::vector<KVector3>& pos,
            const std::vector<uint32_t>& tri) {
  std::set<uint32_t> used(tri.begin(), tri.end());
  state.counters["vertices"] = static_cast<double>(used.size());
  state.counters["faces"] = static_cast<double>(tri.size() / 3);
  state.counters["max_error"] = SurfaceError(original, pos, tri);
  const KBounds& b = original.bounds;
  state.counters["diag"] = (b.localMax - b.localMin).Length();
}

void BM_ReduceDrux(benchmark::State& state) {
  auto base = Ring(250, 100);  // 25,000 vertices
  KObject m;
  for (auto _ : state) {
    m.fullCopyPending = true;
    base->CopyTo(&m, kCopyAll);
    m.Reduce(kAmount);
    benchmark::DoNotOptimize(m.faces.data());
  }
  std::vector<KVector3> pos;
  for (const KVertex& v : m.vertices) pos.push_back({v.position.x, v.position.y, v.position.z});
  std::vector<uint32_t> tri;
  for (const KFace& f : m.faces)
    for (int32_t c : f.corner) tri.push_back(static_cast<uint32_t>(c));
  Report(state, *base, pos, tri);
}
BENCHMARK(BM_ReduceDrux)->Unit(benchmark::kMillisecond);

void BM_ReduceMeshoptimizer(benchmark::State& state) {
  auto base = Ring(250, 100);
  std::vector<float> pos;
  std::vector<KVector3> p3;
  for (const KVertex& v : base->vertices) {
    pos.insert(pos.end(), {v.position.x, v.position.y, v.position.z});
    p3.push_back({v.position.x, v.position.y, v.position.z});
  }
  std::vector<uint32_t> indices;
  for (const KFace& f : base->faces)
    for (int32_t c : f.corner) indices.push_back(static_cast<uint32_t>(c));
  // Same vertex budget as Reduction at 80 %: t = V * 0.2 + 1, about two faces per vertex.
  const size_t targetVertices = static_cast<size_t>(base->VertexCount() * (1 - kAmount) + 1);
  std::vector<uint32_t> out(indices.size());
  size_t n = 0;
  for (auto _ : state) {
    n = meshopt_simplify(out.data(), indices.data(), indices.size(), pos.data(), pos.size() / 3, 12,
                         targetVertices * 6, 1.0f, 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  out.resize(n);
  Report(state, *base, p3, out);
}
BENCHMARK(BM_ReduceMeshoptimizer)->Unit(benchmark::kMillisecond);

// The specified minimum search (a linear scan per collapse) against the indexed heap, at two
// sizes: the scan grows with the square of the vertex count, the heap with n log n.
void BM_ReduceOrderQuadratic(benchmark::State& state) {
  auto base = Ring(250, static_cast<int>(state.range(0) / 250));
  for (auto _ : state) {
    KObject m;
    base->CopyTo(&m, kCopyAll);
    KReductionMesh r(&m);
    r.Build(true);
    benchmark::DoNotOptimize(r.collapseMap.data());
  }
}
BENCHMARK(BM_ReduceOrderQuadratic)
    ->Arg(25000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ReduceOrderHeap(benchmark::State& state) {
  auto base = Ring(250, static_cast<int>(state.range(0) / 250));
  for (auto _ : state) {
    KObject m;
    base->CopyTo(&m, kCopyAll);
    KReductionMesh r(&m);
    r.Build(false);
    benchmark::DoNotOptimize(r.collapseMap.data());
  }
}
BENCHMARK(BM_ReduceOrderHeap)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

// [SECTION] Topology and normals of a 130,000-face Shape

void BM_TopologyNormals130k(benchmark::State& state) {
  auto m = Blob(325, 202);  // 130,000 faces
  for (auto _ : state) {
    m->topologyDirty = true;
    m->RecomputeNormals();  // bounds, face/vertex normals, topology, corner normals
    benchmark::DoNotOptimize(m->faces.data());
  }
  state.counters["faces"] = m->FaceCount();
}
BENCHMARK(BM_TopologyNormals130k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drux
