// reduction - the collapse order (KReductionMesh::Build) and KObject::Reduce.
//
// Sections: Working structure | Collapse order | Reduce
//
// Reduce drops the faces whose corners the collapses merged, and thin faces (an angle of at most
// 0.001 radian) except where that would tear the surface: a hole where the face has area, or an
// opening in a mesh that was closed. Dropping every thin face, as the original rule does,
// opened dense closed meshes (865 open edges in a 59,000-face shape at Amount 128), which the
// collapses themselves keep closed.
//
// List orders are part of the result (ties in cost go to the first neighbour in list order), so
// the working lists follow fixed rules: lists are arrays, removal shifts the rest down, a new
// triangle adds for each corner i its other corners j = 0, 1, 2 in order.
#include "mesh/reduction.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "mesh/object.h"
#include "mesh/uv_channel.h"

namespace drux {

// [SECTION] Working structure

namespace {

struct RVertex {
  KVector3 position;
  std::vector<int32_t> neighbours;
  std::vector<int32_t> triangles;
  float cost = 0;
  int32_t target = -1;
  bool alive = true;
};

struct RTriangle {
  int32_t v[3];
  KVector3 normal;
  bool alive = true;
};

// Inline forms of the vector helpers, same operations in the same order.
inline float Dot3(const KVector3& a, const KVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

void RemoveFirst(std::vector<int32_t>& list, int32_t x) {
  auto it = std::find(list.begin(), list.end(), x);
  if (it != list.end()) list.erase(it);
}
void AddUnique(std::vector<int32_t>& list, int32_t x) {
  if (std::find(list.begin(), list.end(), x) == list.end()) list.push_back(x);
}

// Indexed binary min-heap of vertex ids keyed on (cost, id).
class CostHeap {
 public:
  explicit CostHeap(const std::vector<RVertex>& v) : verts_(v), where_(v.size(), -1) {}
  void Build(int32_t n) {
    heap_.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) heap_[i] = i, where_[i] = i;
    for (int32_t i = n / 2 - 1; i >= 0; --i) Down(i);
  }
  int32_t size() const { return static_cast<int32_t>(heap_.size()); }
  int32_t Top() const { return heap_[0]; }
  void Pop() { RemoveAt(0); }
  void Update(int32_t id) {
    const int32_t at = where_[id];
    if (at < 0) return;
    Up(at);
    Down(where_[id]);
  }

 private:
  bool Less(int32_t a, int32_t b) const {
    const float ca = verts_[a].cost, cb = verts_[b].cost;
    return ca < cb || (ca == cb && a < b);
  }
  void Swap(int32_t i, int32_t j) {
    std::swap(heap_[i], heap_[j]);
    where_[heap_[i]] = i;
    where_[heap_[j]] = j;
  }
  void Up(int32_t i) {
    while (i > 0) {
      const int32_t p = (i - 1) / 2;
      if (!Less(heap_[i], heap_[p])) break;
      Swap(i, p);
      i = p;
    }
  }
  void Down(int32_t i) {
    const int32_t n = size();
    for (;;) {
      int32_t m = i;
      const int32_t l = 2 * i + 1, r = l + 1;
      if (l < n && Less(heap_[l], heap_[m])) m = l;
      if (r < n && Less(heap_[r], heap_[m])) m = r;
      if (m == i) return;
      Swap(i, m);
      i = m;
    }
  }
  void RemoveAt(int32_t i) {
    where_[heap_[i]] = -1;
    const int32_t last = size() - 1;
    if (i != last) {
      heap_[i] = heap_[last];
      where_[heap_[i]] = i;
    }
    heap_.pop_back();
    if (i < size()) {
      const int32_t id = heap_[i];
      Up(i);
      Down(where_[id]);
    }
  }

  const std::vector<RVertex>& verts_;
  std::vector<int32_t> heap_;
  std::vector<int32_t> where_;
};

class Collapser {
 public:
  std::vector<RVertex> v;
  std::vector<RTriangle> t;

  void ComputeNormal(RTriangle& tri) {
    const KVector3 &p0 = v[tri.v[0]].position, &p1 = v[tri.v[1]].position,
                   &p2 = v[tri.v[2]].position;
    const KVector3 n = Cross(p1 - p0, p2 - p1);
    const float len = Length(n);
    if (len == 0.0f) return;  // a degenerate triangle keeps its previous normal
    tri.normal = {n.x / len, n.y / len, n.z / len};
  }

  void AddTriangle(int32_t a, int32_t b, int32_t c) {
    const int32_t ti = static_cast<int32_t>(t.size());
    t.push_back(RTriangle{{a, b, c}, {}, true});
    ComputeNormal(t.back());
    for (int i = 0; i < 3; ++i) {
      RVertex& vi = v[t[ti].v[i]];
      vi.triangles.push_back(ti);
      // A vertex is never its own neighbour, even in a face that repeats it.
      for (int j = 0; j < 3; ++j)
        if (i != j && t[ti].v[j] != t[ti].v[i]) AddUnique(vi.neighbours, t[ti].v[j]);
    }
  }

  bool HasVertex(int32_t ti, int32_t x) const {
    const RTriangle& tri = t[ti];
    return tri.v[0] == x || tri.v[1] == x || tri.v[2] == x;
  }

  void RemoveIfNonNeighbour(int32_t a, int32_t n) {
    RVertex& va = v[a];
    if (std::find(va.neighbours.begin(), va.neighbours.end(), n) == va.neighbours.end()) return;
    for (int32_t ti : va.triangles)
      if (HasVertex(ti, n)) return;
    RemoveFirst(va.neighbours, n);
  }

  void DeleteTriangle(int32_t ti) {
    RTriangle& tri = t[ti];
    tri.alive = false;
    for (int32_t x : tri.v) RemoveFirst(v[x].triangles, ti);
    for (int i = 0; i < 3; ++i) {
      const int32_t a = tri.v[i], b = tri.v[(i + 1) % 3];
      RemoveIfNonNeighbour(a, b);
      RemoveIfNonNeighbour(b, a);
    }
  }

  void ReplaceVertex(int32_t ti, int32_t from, int32_t to) {
    RTriangle& tri = t[ti];
    if (tri.v[0] == from)
      tri.v[0] = to;
    else if (tri.v[1] == from)
      tri.v[1] = to;
    else
      tri.v[2] = to;
    RemoveFirst(v[from].triangles, ti);
    v[to].triangles.push_back(ti);
    for (int i = 0; i < 3; ++i) {
      RemoveIfNonNeighbour(from, tri.v[i]);
      RemoveIfNonNeighbour(tri.v[i], from);
    }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (i != j && tri.v[i] != tri.v[j]) AddUnique(v[tri.v[i]].neighbours, tri.v[j]);
    ComputeNormal(tri);
  }

  void RemoveVertex(int32_t u) {
    RVertex& vu = v[u];
    while (!vu.neighbours.empty()) {
      const int32_t n = vu.neighbours.front();
      RemoveFirst(v[n].neighbours, u);
      RemoveFirst(vu.neighbours, n);
    }
    vu.alive = false;
  }

  // Cost of an edge (u, n): -1 for a border edge (fewer than two sides); otherwise the length
  // times the curvature, the largest over u's triangles of the smallest (1 - f.n . s.n) / 2 over
  // the sides s. The costs of u's edges share u's triangles, so the pairwise terms are computed
  // once per vertex (the dot product is the same either way round) from compact copies.
  void VertexCost(int32_t u) {
    RVertex& vu = v[u];
    vu.target = -1;
    if (vu.neighbours.empty()) {
      vu.cost = -0.01f;
      return;
    }
    vu.cost = 100000000.0f;
    const size_t k = vu.triangles.size();
    corners_.resize(k * 3);
    pair_.resize(k * k);
    for (size_t i = 0; i < k; ++i) {
      const RTriangle& ti = t[vu.triangles[i]];
      for (int c = 0; c < 3; ++c) corners_[i * 3 + c] = ti.v[c];
      pair_[i * k + i] = (1.0f - Dot3(ti.normal, ti.normal)) * 0.5f;
      for (size_t j = 0; j < i; ++j) {
        const float curv = (1.0f - Dot3(ti.normal, t[vu.triangles[j]].normal)) * 0.5f;
        pair_[i * k + j] = pair_[j * k + i] = curv;
      }
    }
    for (int32_t n : vu.neighbours) {
      sides_.clear();
      for (size_t i = 0; i < k; ++i) {
        const int32_t* c = &corners_[i * 3];
        if (c[0] == n || c[1] == n || c[2] == n) sides_.push_back(static_cast<int32_t>(i));
      }
      if (sides_.size() < 2) {
        vu.target = n;  // a border edge: keep the cost found so far
        break;
      }
      float curvature = 0;
      for (size_t f = 0; f < k; ++f) {
        const float* row = &pair_[f * k];
        float minCurv = 1;
        for (int32_t si : sides_)
          if (row[si] < minCurv) minCurv = row[si];
        if (minCurv > curvature) curvature = minCurv;
      }
      const KVector3 d = v[n].position - vu.position;
      const float cost = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * curvature;
      if (cost < vu.cost) {
        vu.target = n;
        vu.cost = cost;
      }
    }
  }

  // Collapses u onto its target, then recomputes the cost of each former neighbour and reports
  // it at once (a heap must see one changed key at a time).
  template <typename Changed>
  void Collapse(int32_t u, Changed changed) {
    remembered_.clear();
    const int32_t to = v[u].target;
    if (to < 0) {
      RemoveVertex(u);
      return;
    }
    remembered_ = v[u].neighbours;
    for (size_t i = v[u].triangles.size(); i-- > 0;) {
      const int32_t ti = v[u].triangles[i];
      if (HasVertex(ti, to)) DeleteTriangle(ti);
    }
    for (size_t i = v[u].triangles.size(); i-- > 0;) ReplaceVertex(v[u].triangles[i], u, to);
    RemoveVertex(u);
    for (int32_t n : remembered_) {
      VertexCost(n);
      changed(n);
    }
  }

 private:
  std::vector<int32_t> sides_;
  std::vector<int32_t> remembered_;
  std::vector<int32_t> corners_;
  std::vector<float> pair_;
};

}  // namespace

// [SECTION] Collapse order

void KReductionMesh::Build(bool linearScan) {
  KObject& m = *mesh;
  const int32_t V = m.VertexCount(), F = m.FaceCount();
  collapseMap.assign(static_cast<size_t>(V), 0);
  permutation.assign(static_cast<size_t>(V), 0);
  faceCorners.clear();
  if (V == 0 || F == 0) return;

  Collapser c;
  c.v.resize(static_cast<size_t>(V));
  for (int32_t i = 0; i < V; ++i) {
    const KVector4& p = m.vertices[i].position;
    c.v[i].position = {p.x, p.y, p.z};
  }
  c.t.reserve(static_cast<size_t>(F));
  for (const KFace& f : m.faces) c.AddTriangle(f.corner[0], f.corner[1], f.corner[2]);
  for (int32_t i = 0; i < V; ++i) c.VertexCost(i);

  auto take = [&](int32_t mn, int32_t remaining) {
    permutation[mn] = remaining - 1;
    collapseMap[remaining - 1] = c.v[mn].target;
  };
  if (linearScan) {
    std::vector<int32_t> alive(static_cast<size_t>(V));
    for (int32_t i = 0; i < V; ++i) alive[i] = i;
    while (!alive.empty()) {
      size_t best = 0;
      for (size_t i = 0; i < alive.size(); ++i)
        if (c.v[alive[i]].cost < c.v[alive[best]].cost) best = i;
      const int32_t mn = alive[best];
      take(mn, static_cast<int32_t>(alive.size()));
      c.Collapse(mn, [](int32_t) {});
      alive.erase(alive.begin() + static_cast<ptrdiff_t>(best));
    }
  } else {
    CostHeap heap(c.v);
    heap.Build(V);
    while (heap.size() > 0) {
      const int32_t mn = heap.Top();
      take(mn, heap.size());
      heap.Pop();
      c.Collapse(mn, [&](int32_t n) { heap.Update(n); });
    }
  }
  for (int32_t& x : collapseMap) x = x < 0 ? 0 : permutation[x];

  // Reorder the mesh's vertices into collapse order and re-point the faces.
  std::vector<KVertex> reordered(static_cast<size_t>(V));
  for (int32_t i = 0; i < V; ++i) reordered[permutation[i]] = m.vertices[i];
  m.vertices.swap(reordered);
  faceCorners.resize(static_cast<size_t>(F));
  for (int32_t fi = 0; fi < F; ++fi) {
    KFace& f = m.faces[fi];
    for (int k = 0; k < 3; ++k) f.corner[k] = permutation[f.corner[k]];
    faceCorners[fi] = {f.corner[0], f.corner[1], f.corner[2]};
  }
}

std::array<int32_t, 3> KReductionMesh::MapCorners(int32_t face, int32_t t) const {
  std::array<int32_t, 3> c = faceCorners[face];
  for (int32_t& p : c) {
    if (t <= 0) {
      p = 0;
      continue;
    }
    while (p >= t) {
      const int32_t next = collapseMap[p];
      // The map always leads to an earlier position; a vertex removed without a target while it
      // still had neighbours could break that, and the walk must still end.
      p = next < p ? next : 0;
    }
  }
  return c;
}

// [SECTION] Reduce

void KObject::Reduce(float x) {
  if (!CheckConsistencyQuick()) return;
  // Created once and kept; the order itself is rebuilt on every call.
  if (!reduction) reduction = std::make_unique<KReductionMesh>(this);
  reduction->mesh = this;
  reduction->Build();

  const float vf = static_cast<float>(VertexCount());
  const int32_t t = static_cast<int32_t>(std::min(vf, vf * (1.0f - x) + 1.0f));
  // Faces that keep three distinct corners, and how many of them use each edge.
  std::vector<std::array<int32_t, 3>> mapped(static_cast<size_t>(reduction->FaceCount()));
  std::unordered_map<uint64_t, int32_t> edgeUses;
  auto edgeKey = [](int32_t a, int32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
  };
  // Whether the mesh is closed before the reduction: every edge of its faces has a second face.
  for (const std::array<int32_t, 3>& c : reduction->faceCorners)
    for (int k = 0; k < 3; ++k) ++edgeUses[edgeKey(c[k], c[(k + 1) % 3])];
  const bool closedBefore =
      std::none_of(edgeUses.begin(), edgeUses.end(), [](const auto& e) { return e.second < 2; });
  edgeUses.clear();
  for (int32_t fi = 0; fi < reduction->FaceCount(); ++fi) {
    std::array<int32_t, 3>& c = mapped[static_cast<size_t>(fi)];
    c = reduction->MapCorners(fi, t);
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
      c[0] = -1;
      continue;
    }
    for (int k = 0; k < 3; ++k) ++edgeUses[edgeKey(c[k], c[(k + 1) % 3])];
  }
  int32_t w = 0;
  for (int32_t fi = 0; fi < reduction->FaceCount(); ++fi) {
    const std::array<int32_t, 3>& c = mapped[static_cast<size_t>(fi)];
    if (c[0] < 0) continue;
    const KVector4 &p0 = vertices[c[0]].position, &p1 = vertices[c[1]].position,
                   &p2 = vertices[c[2]].position;
    if (AngleBetween(p0 - p1, p0 - p2) <= 0.001f || AngleBetween(p0 - p2, p1 - p2) <= 0.001f ||
        AngleBetween(p0 - p1, p1 - p2) <= 0.001f) {
      // A thin face stays when dropping it would tear the surface (none of its edges is on a
      // border yet and one would be left with a single face) and the tear would show (the face
      // has area) or would open a closed mesh. The collapses leave long needles in dense meshes;
      // dropping those opened closed meshes (no shadow volume, gaps in the surface). Flat
      // slivers of open meshes go, as they always did.
      bool border = false, tears = false;
      for (int k = 0; k < 3; ++k) {
        const int32_t uses = edgeUses[edgeKey(c[k], c[(k + 1) % 3])];
        border = border || uses < 2;
        tears = tears || uses == 2;
      }
      const KVector4 a = p1 - p0, b = p2 - p0;
      const bool flat = a.y * b.z - a.z * b.y == 0.0f && a.z * b.x - a.x * b.z == 0.0f &&
                        a.x * b.y - a.y * b.x == 0.0f;
      if (border || !tears || (flat && !closedBefore)) {
        for (int k = 0; k < 3; ++k) --edgeUses[edgeKey(c[k], c[(k + 1) % 3])];
        continue;
      }
    }
    faces[w] = faces[fi];
    for (int k = 0; k < 3; ++k) faces[w].corner[k] = c[k];
    ++w;
  }
  faces.resize(static_cast<size_t>(w));
  for (auto& ch : uv)
    if (ch) ch->ProjectUVs(*this);
  // The face set changed: adjacency built before must not be used by the normals below.
  topologyDirty = true;
  RecomputeNormals();
  reductionDirty = false;
  topologyDirty = true;
}

}  // namespace drux
