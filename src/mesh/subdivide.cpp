// subdivide - Loop subdivision with border and crease rules (Subdivide) and Laplacian smoothing
// (ApplySmooth).
//
// One step splits every triangle into four: a new vertex on every edge, the old vertices moved
// by Loop's weights. Border and crease curves use the curve rules (midpoints, 3/4 + 1/8 + 1/8)
// and corners stay fixed, as the vertex classes of topology.cpp say.
#include <cmath>

#include "mesh/object.h"
#include "mesh/uv_channel.h"

namespace drux {

namespace {
constexpr int kBetaTable = 32;
constexpr int kFaceCap = 50000;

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
// property (see DeriveLinks).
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

// The child face of parent face g at its corner vertex c (the corner triangle), or -1.
int32_t CornerChild(const KObject& m, int32_t g, int32_t c) {
  if (g < 0) return -1;
  const int32_t* gc = m.faces[g].corner;
  return g * 4 + (gc[0] == c ? 0 : gc[1] == c ? 1 : 2);
}

// Neighbours of the four children of every face, as BuildTopology's search would find them on
// the finer level. Children of face f: 4f + k = (c_k, M(e_k), M(e_k-1)) and 4f + 3 = (M(e0),
// M(e1), M(e2)). A half edge (c, M(e)) is shared only with the corner triangle at c of the
// parent's neighbour across e; an inner edge only with the middle triangle.
void DeriveLinks(const KObject& m, std::vector<int32_t>& links) {
  const int32_t F = m.FaceCount();
  links.resize(static_cast<size_t>(F) * 12);
  for (int32_t fi = 0; fi < F; ++fi) {
    const KFace& f = m.faces[fi];
    const int32_t *c = f.corner, *n = f.neighbour;
    int32_t* l = &links[static_cast<size_t>(fi) * 12];
    const int32_t mid = fi * 4 + 3;
    for (int k = 0; k < 3; ++k) {
      l[k * 3 + 0] = CornerChild(m, n[k], c[k]);
      l[k * 3 + 1] = mid;
      l[k * 3 + 2] = CornerChild(m, n[(k + 2) % 3], c[k]);
    }
    l[9] = fi * 4 + 1, l[10] = fi * 4 + 2, l[11] = fi * 4 + 0;
  }
}
}  // namespace

float LoopBeta(int k) {
  static const BetaTable table;
  return k >= 0 && k < kBetaTable ? table.b[k] : ComputeBeta(k);
}

bool KObject::SubdivideStep(bool smooth, bool creases, bool topologyKnown) {
  if (!CheckConsistencyQuick()) return false;
  if (!topologyKnown) {
    topologyDirty = true;
    BuildTopology();
  }
  const int32_t V = VertexCount(), E = EdgeCount(), F = FaceCount();

  // The new vertices: the old ones, then one per edge. They start as copies of one default
  // record, and only the positions are written below (see the faces).
  std::vector<KVertex> nv;
  nv.assign(static_cast<size_t>(V) + static_cast<size_t>(E), KVertex{});
  std::vector<KFace> nf;

  // Creases are smoothed over on this level: their vertices use the interior rule.
  if (!creases)
    for (KVertex& v : vertices)
      if (v.classFlags & kClassCrease) v.classFlags = 0;

  // Old vertices.
  for (int32_t vi = 0; vi < V; ++vi) {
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
          p = Added(Scaled(v.position, 0.75f),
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

  // Edge vertices.
  for (int32_t ei = 0; ei < E; ++ei) {
    KEdge& e = edges[ei];
    e.newVertex = V + ei;
    const KVector4 &a = vertices[e.vertex[0]].position, &b = vertices[e.vertex[1]].position;
    KVector4 p;
    const bool border = (e.flags & kEdgeBorder) || e.face[1] < 0;
    if (!smooth || border || ((e.flags & kEdgeCrease) && creases)) {
      p = Scaled(Added(a, b), 0.5f);
    } else {
      const KVector4& c = vertices[Opposite(faces[e.face[0]], e.vertex[0], e.vertex[1])].position;
      const KVector4& d = vertices[Opposite(faces[e.face[1]], e.vertex[0], e.vertex[1])].position;
      p = Added(Added(Scaled(Added(a, b), 0.375f), Scaled(c, 0.125f)), Scaled(d, 0.125f));
    }
    p.w = 1;
    nv[static_cast<size_t>(V) + ei].position = p;
  }

  // The finer level's topology is derived from this one where the neighbours allow it; its
  // builder reads the corners and smoothing groups compactly.
  static std::vector<int32_t> corners, groups, links;
  const bool derive = LinksDerivable(*this);
  if (derive) DeriveLinks(*this, links);
  corners.resize(static_cast<size_t>(F) * 12);
  groups.resize(static_cast<size_t>(F) * 4);

  // Faces: three corner triangles, then the middle one. The records start as copies of one
  // default record: building each one afresh (a block clear of the large record on the stack,
  // then a copy that cannot take the values from the clear in flight) cost more than the rest of
  // this loop.
  nf.assign(static_cast<size_t>(F) * 4, KFace{});
  for (int32_t fi = 0; fi < F; ++fi) {
    const KFace& f = faces[fi];
    const int32_t c0 = f.corner[0], c1 = f.corner[1], c2 = f.corner[2];
    const int32_t m0 = edges[f.edge[0]].newVertex, m1 = edges[f.edge[1]].newVertex,
                  m2 = edges[f.edge[2]].newVertex;
    const int32_t tri[4][3] = {{c0, m0, m2}, {c1, m1, m0}, {c2, m2, m1}, {m0, m1, m2}};
    for (int j = 0; j < 4; ++j) {
      KFace& g = nf[static_cast<size_t>(fi) * 4 + j];
      g.corner[0] = tri[j][0], g.corner[1] = tri[j][1], g.corner[2] = tri[j][2];
      g.smoothGroups = f.smoothGroups;
      for (int k = 0; k < 3; ++k) corners[(static_cast<size_t>(fi) * 4 + j) * 3 + k] = tri[j][k];
      groups[static_cast<size_t>(fi) * 4 + j] = f.smoothGroups;
    }
  }

  vertices.swap(nv);
  faces.swap(nf);
  edges.clear();
  topologyDirty = true;
  if (!derive) return false;
  BuildTopologyFrom(corners, groups, links);
  return true;
}

void KObject::Subdivide(int n, int s, int c) {
  if (!CheckConsistencyQuick()) return;
  const double F = static_cast<double>(FaceCount());
  while (n > 0 && std::floor(std::pow(4.0, n) * F) > kFaceCap) --n;
  bool known = false;  // the first level builds its topology by search
  for (int i = 0; i < n; ++i) {
    if (i == n - 1)
      known = SubdivideStep(true, false, known);  // the last level always smooths, no creases
    else
      known = SubdivideStep(i >= s, i < c, known);
  }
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
