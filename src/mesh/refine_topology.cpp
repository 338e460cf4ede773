// refine_topology - the finer Loop level's topology from the coarser level's, without searching
// or counting sorts, in independent pieces on the work pool.
//
// BuildTopology numbers edges in the order the faces first meet them, and lists every vertex's
// faces and edges in ascending order. On the finer level that order follows from the coarser
// one. Coarse face f (corners c0..c2, edge k from c_k to c_k+1, its vertex m_k) has the fine faces
// 4f + j = (c_j, m_j, m_j-1) for j < 3 and 4f + 3 = (m0, m1, m2). Their edges are met in one
// block per coarse face, in this order: for each corner child j, its half of coarse edge j when f
// "makes" that edge (nobody across it, or a face that comes later), its inner edge (m_j, m_j-1),
// and its half of coarse edge j - 1 when f makes that one. The middle child meets only edges its
// siblings met first. So a block holds 3 + 2 x (edges made) edges, and every fine edge's index
// is its block's start plus an offset that depends only on which edges the block's face makes.
#include "mesh/refine_topology.h"

#include <algorithm>
#include <array>

#include "foundation/work_split.h"
#include "mesh/face_normal.h"

namespace drux {

namespace {

constexpr int64_t kPiece = 1024;

// kOffset[makes][child][side]: index inside a block of the edge on `side` of corner child
// `child`; side 1 is the inner edge, sides 0 and 2 the halves of coarse edges child and child - 1
// (valid only when the block's face makes them).
constexpr auto kOffset = [] {
  std::array<std::array<std::array<int32_t, 3>, 3>, 8> t{};
  for (uint32_t makes = 0; makes < 8; ++makes) {
    auto m = [&](int k) { return static_cast<int32_t>((makes >> k) & 1u); };
    int32_t o = 0;
    for (int child = 0; child < 3; ++child) {
      t[makes][child][0] = o;
      o += m(child);
      t[makes][child][1] = o++;
      t[makes][child][2] = o;
      o += m((child + 2) % 3);
    }
  }
  return t;
}();

// Four values in ascending order without branches (a sorting network).
void Sort4(int32_t* a) {
  auto order = [&](int i, int j) {
    const int32_t lo = std::min(a[i], a[j]), hi = std::max(a[i], a[j]);
    a[i] = lo, a[j] = hi;
  };
  order(0, 1), order(2, 3), order(0, 2), order(1, 3), order(1, 2);
}

void SortSmall(int32_t* a, int n) {
  for (int i = 1; i < n; ++i) {
    const int32_t x = a[i];
    int j = i;
    for (; j > 0 && a[j - 1] > x; --j) a[j] = a[j - 1];
    a[j] = x;
  }
}

// What the refinement reads of a coarse face, compactly: the records are large, and every fine
// face and vertex looks up several of them.
struct KCoarseFace {
  int32_t corner[3], edge[3], neighbour[3];
  int32_t groups;
};

// What the two steps of a refinement share (kept between runs for their storage).
struct KRefineScratch {
  std::vector<KCoarseFace> face;
  std::vector<int32_t> base;    // per coarse face: its block's first fine edge
  std::vector<uint8_t> makes;   // per coarse face: bit k when it makes coarse edge k
  std::vector<int32_t> half;    // per coarse edge: its fine halves at vertex[0] and vertex[1]
  std::vector<int32_t> faceAt;  // per coarse edge: where its fine vertex's face list starts
  std::vector<int32_t> edgeAt;  // per coarse edge: where its fine vertex's edge list starts
};

KRefineScratch& Scratch() {
  static KRefineScratch scratch;
  return scratch;
}

// The fields of a fine face that the refinement does not work out, at their defaults (the face
// array may hold an earlier user's records). Without `lighting` the normals pass writes the
// normal and corner normals afterwards.
void DefaultRest(KFace& f, bool lighting) {
  f.cornerCount = 3, f.materialId = 0, f.lightFacing = 0;
  f.scratch[0] = f.scratch[1] = f.scratch[2] = 0;
  if (lighting) f.normal = f.cornerNormal[0] = f.cornerNormal[1] = f.cornerNormal[2] = {};
  f.bitangent = f.tangent = {};
  for (int k = 0; k < 3; ++k) f.cornerBitangent[k] = f.cornerTangent[k] = {};
}

struct KRefiner {
  const KObject& coarse;
  KRefinedTopology& out;
  std::vector<KVertex>* fineVertices = nullptr;  // the fine records (not while preparing)
  std::vector<KFace>* fineFaces = nullptr;
  bool normals = false;
  KRefineScratch& s = Scratch();
  std::vector<KCoarseFace>& face = s.face;
  std::vector<int32_t>& base = s.base;
  std::vector<uint8_t>& makes = s.makes;
  std::vector<int32_t>& half = s.half;
  std::vector<int32_t>& faceAt = s.faceAt;
  std::vector<int32_t>& edgeAt = s.edgeAt;

  int32_t Inner(int32_t g, int child) const { return base[g] + kOffset[makes[g]][child][1]; }
  // The fine edge from coarse vertex v to the middle of coarse edge e.
  int32_t Half(int32_t e, int32_t v) const {
    return half[static_cast<size_t>(e) * 2 + (coarse.edges[e].vertex[0] == v ? 0 : 1)];
  }
  int CornerOf(int32_t g, int32_t v) const {
    const int32_t* c = face[g].corner;
    return c[0] == v ? 0 : c[1] == v ? 1 : 2;
  }
  int SideOf(int32_t g, int32_t e) const {
    const int32_t* fe = face[g].edge;
    return fe[0] == e ? 0 : fe[1] == e ? 1 : 2;
  }
  // The corner triangle of coarse face g at its corner c, or -1 without a face.
  int32_t CornerChild(int32_t g, int32_t c) const { return g < 0 ? -1 : g * 4 + CornerOf(g, c); }

  // Compact faces, what each makes and where its block starts, where the lists of the coarse
  // edges' fine vertices start; sizes every output.
  void Blocks() {
    const int32_t F = coarse.FaceCount(), E = coarse.EdgeCount();
    face.resize(static_cast<size_t>(F));
    base.resize(static_cast<size_t>(F));
    makes.resize(static_cast<size_t>(F));
    SplitWork(F, kPiece, [&](int64_t b, int64_t e) {
      for (int32_t f = static_cast<int32_t>(b); f < e; ++f) {
        const KFace& src = coarse.faces[f];
        KCoarseFace& dst = face[f];
        uint32_t m = 0;
        for (int k = 0; k < 3; ++k) {
          dst.corner[k] = src.corner[k], dst.edge[k] = src.edge[k];
          dst.neighbour[k] = src.neighbour[k];
          if (src.neighbour[k] < 0 || src.neighbour[k] > f) m |= 1u << k;
        }
        dst.groups = src.smoothGroups;
        makes[f] = static_cast<uint8_t>(m);
      }
    });
    int32_t total = 0;
    for (int32_t f = 0; f < F; ++f) {
      const uint32_t m = makes[f];
      base[f] = total;
      total += 3 + 2 * static_cast<int32_t>((m & 1u) + ((m >> 1) & 1u) + (m >> 2));
    }
    AssignDefaultRecords(out.edges, static_cast<size_t>(total));
    // The fine vertices of coarse edges follow the coarse vertices, whose lists keep their
    // coarse lengths (one fine face per coarse face, one fine edge per coarse edge).
    faceAt.resize(static_cast<size_t>(E));
    edgeAt.resize(static_cast<size_t>(E));
    half.resize(static_cast<size_t>(E) * 2);
    int32_t faces = 3 * F, edges = 2 * E;
    out.closed = true;
    for (int32_t e = 0; e < E; ++e) {
      const int32_t n = coarse.edges[e].face[1] >= 0 ? 2 : 1;
      if (n == 1) out.closed = false;
      faceAt[e] = faces, edgeAt[e] = edges;
      faces += 3 * n, edges += 2 + 2 * n;
    }
    out.facePool.resize(static_cast<size_t>(faces));
    out.faceCornerPool.resize(static_cast<size_t>(faces));
    out.edgePool.resize(static_cast<size_t>(edges));
  }

  // The two fine halves of every coarse edge, from the face that made it (that face's side k runs
  // from the edge's vertex[0] to its vertex[1]).
  void Halves(int32_t fBegin, int32_t fEnd) {
    for (int32_t f = fBegin; f < fEnd; ++f)
      for (int k = 0; k < 3; ++k) {
        if (!(makes[f] & (1u << k))) continue;
        int32_t* h = &half[static_cast<size_t>(face[f].edge[k]) * 2];
        h[0] = base[f] + kOffset[makes[f]][k][0];
        h[1] = base[f] + kOffset[makes[f]][(k + 1) % 3][2];
      }
  }

  // Fine face neighbours and edges, and the fine edges, block by block.
  void Faces(int32_t fBegin, int32_t fEnd) {
    std::vector<KVertex>& nv = *fineVertices;
    std::vector<KFace>& nf = *fineFaces;
    const int32_t V = coarse.VertexCount();
    auto group = [&](int32_t fine) { return face[fine / 4].groups; };
    for (int32_t f = fBegin; f < fEnd; ++f) {
      const KCoarseFace& cf = face[f];
      const int32_t *c = cf.corner, *n = cf.neighbour, *fe = cf.edge;
      const int32_t m[3] = {V + fe[0], V + fe[1], V + fe[2]};
      const uint32_t mk = makes[f];
      KEdge* block = &out.edges[static_cast<size_t>(base[f])];
      int32_t next = 0;
      auto add = [&](int32_t a, int32_t b, int32_t face0, int32_t face1) {
        KEdge& e = block[next++];
        e.vertex[0] = a, e.vertex[1] = b, e.face[0] = face0, e.face[1] = face1;
        if (face1 < 0)
          e.flags = kEdgeBorder;
        else if ((group(face0) & group(face1)) == 0)
          e.flags = kEdgeCrease;
      };
      for (int j = 0; j < 3; ++j) {
        const int prev = (j + 2) % 3;
        const int32_t fine = f * 4 + j;
        KFace& child = nf[static_cast<size_t>(fine)];
        child.corner[0] = c[j], child.corner[1] = m[j], child.corner[2] = m[prev];
        child.smoothGroups = cf.groups;
        child.neighbour[0] = CornerChild(n[j], c[j]);
        child.neighbour[1] = f * 4 + 3;
        child.neighbour[2] = CornerChild(n[prev], c[j]);
        child.edge[0] = Half(fe[j], c[j]);
        child.edge[1] = Inner(f, j);
        child.edge[2] = Half(fe[prev], c[j]);
        DefaultRest(child, !normals);
        if (mk & (1u << j)) add(c[j], m[j], fine, child.neighbour[0]);
        add(m[j], m[prev], fine, f * 4 + 3);
        if (mk & (1u << prev)) add(m[prev], c[j], fine, child.neighbour[2]);
      }
      KFace& middle = nf[static_cast<size_t>(f) * 4 + 3];
      middle.corner[0] = m[0], middle.corner[1] = m[1], middle.corner[2] = m[2];
      middle.smoothGroups = cf.groups;
      middle.neighbour[0] = f * 4 + 1, middle.neighbour[1] = f * 4 + 2,
      middle.neighbour[2] = f * 4 + 0;
      middle.edge[0] = Inner(f, 1), middle.edge[1] = Inner(f, 2), middle.edge[2] = Inner(f, 0);
      DefaultRest(middle, !normals);
      if (normals) {
        const KVector4 *p0 = &nv[c[0]].position, *p1 = &nv[c[1]].position, *p2 = &nv[c[2]].position;
        const KVector4 *q0 = &nv[m[0]].position, *q1 = &nv[m[1]].position, *q2 = &nv[m[2]].position;
        const KVector4* const first[4] = {p0, p1, p2, q0};
        const KVector4* const second[4] = {q0, q1, q2, q1};
        const KVector4* const third[4] = {q2, q0, q1, q2};
        const size_t fine = static_cast<size_t>(f) * 4;
        UnitFaceNormals4(first, second, third, &out.faceNormal[fine], &out.faceNormalLength[fine]);
      }
    }
  }

  // Fine vertex lists and classes. A fine vertex has a border or crease edge when the coarse
  // edges it lies on or starts from have one (a half keeps its coarse edge's flags), or, for the
  // vertex on a coarse edge, when a face beside it has no smoothing group (its inner edges are
  // creases).
  void Vertices(int32_t vBegin, int32_t vEnd) {
    std::vector<KVertex>& nv = *fineVertices;
    const int32_t V = coarse.VertexCount();
    for (int32_t vi = vBegin; vi < vEnd; ++vi) {
      KVertex& v = nv[static_cast<size_t>(vi)];
      bool sharp = false;
      if (vi < V) {
        const KVertex& old = coarse.vertices[vi];
        v.faceStart = old.faceStart, v.faceCount = old.faceCount;
        v.edgeStart = old.edgeStart, v.edgeCount = old.edgeCount;
        // Corner triangle k of face g starts at the coarse vertex.
        int32_t* faces = &out.facePool[static_cast<size_t>(v.faceStart)];
        uint8_t* corners = &out.faceCornerPool[static_cast<size_t>(v.faceStart)];
        for (const int32_t g : coarse.VertexFaces(vi))
          *faces++ = g * 4 + CornerOf(g, vi), *corners++ = 0;
        int32_t* edges = &out.edgePool[static_cast<size_t>(v.edgeStart)];
        int n = 0;
        for (const int32_t e : coarse.VertexEdges(vi)) {
          const KEdge& edge = coarse.edges[e];
          sharp |= (edge.flags & (kEdgeBorder | kEdgeCrease)) != 0;
          edges[n++] = half[static_cast<size_t>(e) * 2 + (edge.vertex[0] == vi ? 0 : 1)];
        }
        SortSmall(edges, n);
      } else {
        const int32_t e = vi - V;
        const KEdge& edge = coarse.edges[e];
        sharp = (edge.flags & (kEdgeBorder | kEdgeCrease)) != 0;
        v.faceStart = faceAt[e], v.edgeStart = edgeAt[e];
        int32_t* faces = &out.facePool[static_cast<size_t>(v.faceStart)];
        uint8_t* corners = &out.faceCornerPool[static_cast<size_t>(v.faceStart)];
        int32_t* edges = &out.edgePool[static_cast<size_t>(v.edgeStart)];
        int nFaces = 0, nEdges = 0;
        edges[nEdges++] = half[static_cast<size_t>(e) * 2];
        edges[nEdges++] = half[static_cast<size_t>(e) * 2 + 1];
        for (const int32_t g : edge.face) {
          if (g < 0) continue;
          sharp |= face[g].groups == 0;
          // The vertex on side k is corner 1 of corner triangle k, corner 2 of corner triangle
          // k + 1 and corner k of the middle one.
          const int k = SideOf(g, e), next = (k + 1) % 3;
          const bool wrap = next < k;
          corners[nFaces] = wrap ? 2 : 1, faces[nFaces++] = g * 4 + (wrap ? next : k);
          corners[nFaces] = wrap ? 1 : 2, faces[nFaces++] = g * 4 + (wrap ? k : next);
          corners[nFaces] = static_cast<uint8_t>(k), faces[nFaces++] = g * 4 + 3;
          edges[nEdges++] = Inner(g, std::min(k, next));
          edges[nEdges++] = Inner(g, std::max(k, next));
        }
        // The halves and the first face's inner edges lie in that face's block, the other
        // face's inner edges (already in order) in a later one.
        Sort4(edges);
        v.faceCount = nFaces, v.edgeCount = nEdges;
      }
      v.classFlags = 0;
      if (sharp) {
        const std::span<const int32_t> list(&out.edgePool[static_cast<size_t>(v.edgeStart)],
                                            static_cast<size_t>(v.edgeCount));
        v.classFlags = ClassifyVertex(nv, vi, list, out.edges, coarse.smoothingAngle);
      }
    }
  }
};

}  // namespace

void PrepareRefinement(const KObject& coarse, KRefinedTopology& out) {
  KRefiner r{coarse, out};
  r.Blocks();
  SplitWork(coarse.FaceCount(), kPiece, [&](int64_t b, int64_t e) {
    r.Halves(static_cast<int32_t>(b), static_cast<int32_t>(e));
  });
}

void RefineTopology(const KObject& coarse, std::vector<KVertex>& nv, std::vector<KFace>& nf,
                    KRefinedTopology& out, bool faceNormals) {
  KRefiner r{coarse, out, &nv, &nf, faceNormals};
  const int32_t F = coarse.FaceCount();
  if (faceNormals) {
    out.faceNormal.resize(static_cast<size_t>(F) * 4);
    out.faceNormalLength.resize(static_cast<size_t>(F) * 4);
  }
  SplitWork(F, kPiece / 4, [&](int64_t b, int64_t e) {
    r.Faces(static_cast<int32_t>(b), static_cast<int32_t>(e));
  });
  SplitWork(static_cast<int64_t>(nv.size()), kPiece, [&](int64_t b, int64_t e) {
    r.Vertices(static_cast<int32_t>(b), static_cast<int32_t>(e));
  });
}

}  // namespace drux
