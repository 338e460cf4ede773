// subdivide - Loop subdivision with border and crease rules (Subdivide) and Laplacian smoothing
// (ApplySmooth).
//
// One step splits every triangle into four: a new vertex on every edge, the old vertices moved
// by Loop's weights. Border and crease curves use the curve rules (midpoints, 3/4 + 1/8 + 1/8)
// and corners stay fixed, as the vertex classes of topology.cpp say.
#include <cmath>

#include "foundation/work_split.h"
#include "mesh/diagnostics.h"
#include "mesh/object.h"
#include "mesh/refine_topology.h"
#include "mesh/uv_channel.h"

namespace drux {

namespace {
constexpr int kBetaTable = 32;
// Pieces of the loops shared out on the work pool.
constexpr int64_t kPiece = 2048;

float ComputeBeta(int k) {
  if (k <= 0) return 0.0f;
  const float c = 0.375f + 0.25f * std::cos(6.28318531f / static_cast<float>(k));
  return (0.625f - c * c) / static_cast<float>(k);
}

struct BetaTable {
  float b[kBetaTable];
  BetaTable() {
    for (int k = 0; k < kBetaTable; ++k) b[k] = ComputeBeta(k);
  }
};

KVector4 Scaled(const KVector4& a, float s) {
  return {a.x * s, a.y * s, a.z * s, a.w};
}
KVector4 Added(const KVector4& a, const KVector4& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w};
}

int32_t Opposite(const KFace& f, int32_t a, int32_t b) {
  for (int32_t c : f.corner)
    if (c != a && c != b) return c;
  return a;  // a degenerate face repeats a corner: fall back to an end of the edge
}

// Whether the finer level's face neighbours follow from this level's: every corner is a vertex,
// no face repeats one, and every neighbour links back on exactly one side, the one with the same
// two vertices. Then no vertex pair is shared by more than two faces, each child face's
// neighbours are the children of its parent's neighbours, and the finer level has the same
// property (see refine_topology.cpp).
bool LinksDerivable(const KObject& m) {
  const int32_t V = m.VertexCount();
  for (int32_t fi = 0; fi < m.FaceCount(); ++fi) {
    const KFace& f = m.faces[fi];
    const int32_t* c = f.corner;
    for (int k = 0; k < 3; ++k)
      if (c[k] < 0 || c[k] >= V) return false;
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) return false;
    for (int k = 0; k < 3; ++k) {
      const int32_t n = f.neighbour[k];
      if (n < 0) continue;
      const KFace& g = m.faces[n];
      int back = 0, side = 0;
      for (int j = 0; j < 3; ++j)
        if (g.neighbour[j] == fi) ++back, side = j;
      if (back != 1) return false;
      const int32_t a = c[k], b = c[(k + 1) % 3];
      const int32_t p = g.corner[side], q = g.corner[(side + 1) % 3];
      if (!((p == a && q == b) || (p == b && q == a))) return false;
    }
  }
  return true;
}

// The refined arrays of the last level; they trade places with the replaced ones, which keeps
// their storage for the next level and the next run.
KRefinedTopology& Refined() {
  static KRefinedTopology refined;
  return refined;
}

}  // namespace

float LoopBeta(int k) {
  static const BetaTable table;
  return k >= 0 && k < kBetaTable ? table.b[k] : ComputeBeta(k);
}

bool KObject::SubdivideStep(bool smooth, bool creases, bool topologyKnown, bool last) {
  if (!CheckConsistencyQuick()) return false;
  if (!topologyKnown) {
    topologyDirty = true;
    BuildTopology();
  }
  const int32_t V = VertexCount(), E = EdgeCount(), F = FaceCount();

  // Creases are smoothed over on this level: their vertices use the interior rule.
  if (!creases)
    for (KVertex& v : vertices)
      if (v.classFlags & kClassCrease) v.classFlags = 0;

  // The new vertices: the old ones, then one per edge, over default records; only the positions
  // are written here.
  std::vector<KVertex> nv;
  auto positions = [&] {
    // Old vertices.
    SplitWork(V, kPiece, [&](int64_t vBegin, int64_t vEnd) {
      for (int32_t vi = static_cast<int32_t>(vBegin); vi < vEnd; ++vi) {
        const KVertex& v = vertices[vi];
        const uint32_t B = v.classFlags;
        KVector4 p = v.position;
        if (B != 0 || !smooth) {
          if ((B & kClassSmoothBorder) && smooth) {
            int32_t ends[2];
            int found = 0;
            for (int32_t ei : VertexEdges(vi)) {
              const KEdge& e = edges[ei];
              if (!(e.flags & (kEdgeBorder | kEdgeCrease))) continue;
              ends[found++] = e.vertex[0] == vi ? e.vertex[1] : e.vertex[0];
              if (found == 2) break;
            }
            if (found == 2)
              p = Added(
                  Scaled(v.position, 0.75f),
                  Scaled(Added(vertices[ends[0]].position, vertices[ends[1]].position), 0.125f));
          }
        } else {
          const int k = v.edgeCount;
          const float beta = LoopBeta(k);
          KVector4 s;
          for (int32_t ei : VertexEdges(vi)) {
            const KEdge& e = edges[ei];
            s = Added(s, vertices[e.vertex[0] == vi ? e.vertex[1] : e.vertex[0]].position);
          }
          p = Added(Scaled(v.position, 1.0f - static_cast<float>(k) * beta), Scaled(s, beta));
        }
        p.w = v.position.w;
        nv[vi].position = p;
      }
    });

    // Edge vertices.
    SplitWork(E, kPiece, [&](int64_t eBegin, int64_t eEnd) {
      for (int32_t ei = static_cast<int32_t>(eBegin); ei < eEnd; ++ei) {
        KEdge& e = edges[ei];
        e.newVertex = V + ei;
        const KVector4 &a = vertices[e.vertex[0]].position, &b = vertices[e.vertex[1]].position;
        KVector4 p;
        const bool border = (e.flags & kEdgeBorder) || e.face[1] < 0;
        if (!smooth || border || ((e.flags & kEdgeCrease) && creases)) {
          p = Scaled(Added(a, b), 0.5f);
        } else {
          const KVector4& c =
              vertices[Opposite(faces[e.face[0]], e.vertex[0], e.vertex[1])].position;
          const KVector4& d =
              vertices[Opposite(faces[e.face[1]], e.vertex[0], e.vertex[1])].position;
          p = Added(Added(Scaled(Added(a, b), 0.375f), Scaled(c, 0.125f)), Scaled(d, 0.125f));
        }
        p.w = 1;
        nv[static_cast<size_t>(V) + ei].position = p;
      }
    });
  };

  // Faces: three corner triangles, then the middle one. Their array comes from the keeper of
  // face arrays with earlier records in it (every field is written below), or else is filled
  // with defaults. The serial passes run side by side: that fill, the default vertex records
  // under the positions, and on the first level the check below.
  std::vector<KFace> nf;
  // The finer level's topology follows from this one's where the neighbours allow it; otherwise
  // the next user builds it by search. A level worked out this way has the property again: only
  // the first level is checked.
  bool derive = topologyKnown;
  SplitWork(3, 1, [&](int64_t begin, int64_t end) {
    for (int64_t part = begin; part < end; ++part) {
      if (part == 0) nf = TakeFaceArray(static_cast<size_t>(F) * 4);
      if (part == 1) AssignDefaultRecords(nv, static_cast<size_t>(V) + static_cast<size_t>(E));
      if (part == 2 && !topologyKnown) derive = LinksDerivable(*this);
    }
  });
  positions();
  KRefinedTopology& refined = Refined();
  // Where it follows, the refinement writes the faces' corners too (one pass over the large
  // records instead of two), and on the last level their normals.
  if (derive) {
    PrepareRefinement(*this, refined);
    RefineTopology(*this, nv, nf, refined, last);
  } else {
    SplitWork(F, kPiece / 4, [&](int64_t fBegin, int64_t fEnd) {
      for (int32_t fi = static_cast<int32_t>(fBegin); fi < fEnd; ++fi) {
        const KFace& f = faces[fi];
        const int32_t c0 = f.corner[0], c1 = f.corner[1], c2 = f.corner[2];
        const int32_t m0 = edges[f.edge[0]].newVertex, m1 = edges[f.edge[1]].newVertex,
                      m2 = edges[f.edge[2]].newVertex;
        const int32_t tri[4][3] = {{c0, m0, m2}, {c1, m1, m0}, {c2, m2, m1}, {m0, m1, m2}};
        for (int j = 0; j < 4; ++j) {
          KFace g;
          g.corner[0] = tri[j][0], g.corner[1] = tri[j][1], g.corner[2] = tri[j][2];
          g.smoothGroups = f.smoothGroups;
          nf[static_cast<size_t>(fi) * 4 + j] = g;
        }
      }
    });
  }
  vertices.swap(nv);
  faces.swap(nf);
  GiveFaceArray(nf);
  if (!derive) {
    edges.clear();
    topologyDirty = true;
    return false;
  }
  edges.swap(refined.edges);
  facePool.swap(refined.facePool);
  faceCornerPool.swap(refined.faceCornerPool);
  edgePool.swap(refined.edgePool);
  closed = refined.closed;
  topologyDirty = false;
  MeshMessage("%i faces, %i vertices, %i edges", FaceCount(), VertexCount(), EdgeCount());
  return true;
}

int SubdivisionLevels(int levels, int64_t faces) {
  const double F = static_cast<double>(faces);
  while (levels > 0 && std::floor(std::pow(4.0, levels) * F) > kSubdivisionFaceCap) --levels;
  return levels;
}

void KObject::Subdivide(int n, int s, int c) {
  if (!CheckConsistencyQuick()) return;
  n = SubdivisionLevels(n, FaceCount());
  bool known = false;  // the first level builds its topology by search
  for (int i = 0; i < n; ++i) {
    if (i == n - 1)
      known = SubdivideStep(true, false, known, true);  // the last level always smooths, no creases
    else
      known = SubdivideStep(i >= s, i < c, known, false);
  }
  // A derived last level has its face normals already.
  if (n > 0 && known)
    RecomputeNormals(Refined().faceNormal, Refined().faceNormalLength);
  else
    RecomputeNormals();
  for (auto& ch : uv)
    if (ch) ch->ProjectUVs(*this);
}

void KObject::ApplySmooth(int iterations, int strength) {
  if (!CheckConsistencyQuick()) return;
  const float w = static_cast<float>(strength) / 255.0f;
  BuildTopology();
  for (int it = 0; it < iterations; ++it) {
    for (int32_t vi = 0; vi < VertexCount(); ++vi) {
      KVertex& v = vertices[vi];
      const int n = v.edgeCount;
      if (n == 0) continue;
      KVector4 s;
      for (int32_t ei : VertexEdges(vi)) {
        const KEdge& e = edges[ei];
        s = Added(s, vertices[e.vertex[0] == vi ? e.vertex[1] : e.vertex[0]].position);
      }
      // Written at once: later vertices of the same pass see the new position.
      const KVector4 p = Added(Scaled(s, w / static_cast<float>(n)), Scaled(v.position, 1.0f - w));
      v.position = {p.x, p.y, p.z, v.position.w};
    }
  }
  RecomputeNormals();
}

}  // namespace drux
