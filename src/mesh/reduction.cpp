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
//
// The collapse order is the one the plain form of these rules gives, bit for bit; it is found
// faster by keeping everything flat (one pool for all lists, arrays for positions, costs and
// triangles) and by skipping only work whose outcome is known: the collapsing vertex's own
// neighbour list, which always ends empty, and, on meshes whose faces never repeat a corner,
// searches whose answer follows from that. tests/mesh/exactness_test.cpp pins the result.
#include "mesh/reduction.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "mesh/object.h"
#include "mesh/uv_channel.h"

namespace drux {

// [SECTION] Working structure

namespace {

// Every vertex's triangle and neighbour lists live in one pool: each list owns a slice of it,
// in vertex order at first, so a collapse finds the lists it touches close together instead of
// in two heap blocks per vertex. A full list moves to a slice twice its size at the end of the
// pool. Erasing shifts the rest down, as a vector's erase does, so the orders are those of
// growable arrays.
class ListPool {
 public:
  // Lists 2i and 2i + 1 are vertex i's triangles and neighbours, with room for `room[i]` each.
  void Init(const std::vector<int32_t>& room) {
    const size_t n = room.size();
    slices_.assign(2 * n, Slice{});
    int32_t at = 0;
    for (size_t i = 0; i < n; ++i)
      for (size_t k = 0; k < 2; ++k) {
        slices_[2 * i + k] = Slice{at, 0, room[i]};
        at += room[i];
      }
    data_.assign(static_cast<size_t>(at), 0);
  }
  int32_t Size(int32_t list) const { return slices_[list].size; }
  const int32_t* Begin(int32_t list) const { return data_.data() + slices_[list].start; }
  int32_t At(int32_t list, int32_t i) const { return data_[slices_[list].start + i]; }
  // The first place of x, or -1. Every entry is compared: where x stands is unpredictable,
  // the list's length much less so.
  int32_t Find(int32_t list, int32_t x) const {
    const int32_t* b = Begin(list);
    int32_t at = -1;
    for (int32_t i = Size(list); i-- > 0;) at = b[i] == x ? i : at;
    return at;
  }
  void Push(int32_t list, int32_t x) {
    Slice& s = slices_[list];
    if (s.size == s.cap) {
      const int32_t start = static_cast<int32_t>(data_.size());
      s.cap = std::max(4, s.cap * 2);
      data_.resize(data_.size() + static_cast<size_t>(s.cap));
      std::copy_n(data_.begin() + s.start, s.size, data_.begin() + start);
      s.start = start;
    }
    data_[s.start + s.size++] = x;
  }
  void EraseAt(int32_t list, int32_t i) {
    Slice& s = slices_[list];
    int32_t* b = data_.data() + s.start;
    std::copy(b + i + 1, b + s.size, b + i);
    --s.size;
  }
  void RemoveFirst(int32_t list, int32_t x) {
    const int32_t i = Find(list, x);
    if (i >= 0) EraseAt(list, i);
  }
  void AddUnique(int32_t list, int32_t x) {
    if (Find(list, x) < 0) Push(list, x);
  }
  void Clear(int32_t list) { slices_[list].size = 0; }

 private:
  struct Slice {
    int32_t start = 0, size = 0, cap = 0;
  };
  std::vector<Slice> slices_;
  std::vector<int32_t> data_;
};

// Indexed 4-ary min-heap of vertex ids keyed on (cost, id). A cost is never NaN (a vertex keeps
// a candidate's cost only when it compares below the cost so far), so (cost, id) orders the
// vertices totally and the top is the same whatever the heap's shape; four children a node
// halve its depth. The keys are kept beside the ids so that sifting reads no vertex records; a
// changed cost reaches the heap through Update.
class CostHeap {
 public:
  explicit CostHeap(const std::vector<float>& cost) : cost_(cost), where_(cost.size(), -1) {}
  void Build(int32_t n) {
    heap_.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) heap_[i] = {cost_[i], i}, where_[i] = i;
    for (int32_t i = (n - 2) / 4; i >= 0; --i) Down(i);
  }
  int32_t size() const { return static_cast<int32_t>(heap_.size()); }
  int32_t Top() const { return heap_[0].id; }
  void Pop() { RemoveAt(0); }
  void Update(int32_t id) {
    const int32_t at = where_[id];
    if (at < 0) return;
    heap_[at].cost = cost_[id];
    Up(at);
    Down(where_[id]);
  }

 private:
  struct Entry {
    float cost;
    int32_t id;
  };
  static bool Less(const Entry& a, const Entry& b) {
    return a.cost < b.cost || (a.cost == b.cost && a.id < b.id);
  }
  void Swap(int32_t i, int32_t j) {
    std::swap(heap_[i], heap_[j]);
    where_[heap_[i].id] = i;
    where_[heap_[j].id] = j;
  }
  void Up(int32_t i) {
    while (i > 0) {
      const int32_t p = (i - 1) / 4;
      if (!Less(heap_[i], heap_[p])) break;
      Swap(i, p);
      i = p;
    }
  }
  void Down(int32_t i) {
    const int32_t n = size();
    for (;;) {
      int32_t m = i;
      const int32_t first = 4 * i + 1, end = std::min(first + 4, n);
      for (int32_t c = first; c < end; ++c)
        if (Less(heap_[c], heap_[m])) m = c;
      if (m == i) return;
      Swap(i, m);
      i = m;
    }
  }
  void RemoveAt(int32_t i) {
    where_[heap_[i].id] = -1;
    const int32_t last = size() - 1;
    if (i != last) {
      heap_[i] = heap_[last];
      where_[heap_[i].id] = i;
    }
    heap_.pop_back();
    if (i < size()) {
      const int32_t id = heap_[i].id;
      Up(i);
      Down(where_[id]);
    }
  }

  const std::vector<float>& cost_;
  std::vector<Entry> heap_;
  std::vector<int32_t> where_;
};

// How many faces use each undirected edge: an open-addressed table sized once for the edges
// it may hold, instead of a node per edge.
class EdgeCounts {
 public:
  explicit EdgeCounts(size_t edges) {
    size_t cap = 16;
    while (cap < 2 * edges) cap <<= 1;
    shift_ = 64;
    for (size_t c = cap; c > 1; c >>= 1) --shift_;
    keys_.resize(cap);
    counts_.resize(cap);
    used_.assign(cap, 0);
  }
  int32_t& At(int32_t a, int32_t b) {
    if (a > b) std::swap(a, b);
    const uint64_t key =
        (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
    const size_t mask = keys_.size() - 1;
    for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> shift_;; i = (i + 1) & mask) {
      if (!used_[i]) {
        used_[i] = 1, keys_[i] = key, counts_[i] = 0;
        return counts_[i];
      }
      if (keys_[i] == key) return counts_[i];
    }
  }
  bool AnyBelow(int32_t n) const {
    for (size_t i = 0; i < keys_.size(); ++i)
      if (used_[i] && counts_[i] < n) return true;
    return false;
  }

 private:
  std::vector<uint64_t> keys_;
  std::vector<int32_t> counts_;
  std::vector<uint8_t> used_;
  int shift_ = 64;
};

// Whether every edge of the faces has a second face.
bool EveryEdgeHasTwoFaces(const std::vector<KFace>& faces) {
  EdgeCounts uses(3 * faces.size());
  for (const KFace& f : faces)
    for (int k = 0; k < 3; ++k) ++uses.At(f.corner[k], f.corner[(k + 1) % 3]);
  return !uses.AnyBelow(2);
}

using Corners = std::array<int32_t, 3>;

class Collapser {
 public:
  std::vector<KVector3> position;
  std::vector<float> cost;
  std::vector<int32_t> target;
  bool sawBorder = false;  // some cost met an edge with a single side

  bool Clean() const { return clean_; }

  void Init(const KObject& m) {
    const int32_t V = m.VertexCount();
    position.resize(static_cast<size_t>(V));
    for (int32_t i = 0; i < V; ++i) {
      const KVector4& p = m.vertices[i].position;
      position[i] = {p.x, p.y, p.z};
    }
    cost.assign(static_cast<size_t>(V), 0.0f);
    target.assign(static_cast<size_t>(V), -1);
    slotOf_.assign(static_cast<size_t>(V), -1);
    // Room for a closed mesh's lists (as many neighbours as triangles) and a few more.
    std::vector<int32_t> room(static_cast<size_t>(V), 4);
    for (const KFace& f : m.faces)
      for (int32_t c : f.corner) ++room[c];
    lists_.Init(room);
    corners_.reserve(m.faces.size());
    normal_.reserve(m.faces.size());
    clean_ = true;
    for (const KFace& f : m.faces) {
      const int32_t a = f.corner[0], b = f.corner[1], c = f.corner[2];
      clean_ = clean_ && a != b && b != c && a != c;
      AddTriangle(a, b, c);
    }
  }

  // Cost of an edge (u, n): -1 for a border edge (fewer than two sides); otherwise the length
  // times the curvature, the largest over u's triangles of the smallest (1 - f.n . s.n) / 2 over
  // the sides s. The costs of u's edges share u's triangles, so the pairwise terms are computed
  // once per vertex (the dot product is the same either way round, so the table is symmetric)
  // and the sides of all of u's edges are found in one pass over its triangles.
  void VertexCost(int32_t u) {
    const int32_t nbList = Neighbours(u), trList = Triangles(u);
    const int32_t nbCount = lists_.Size(nbList);
    target[u] = -1;
    if (nbCount == 0) {
      cost[u] = -0.01f;
      return;
    }
    const int32_t k = lists_.Size(trList);
    const int32_t* tris = lists_.Begin(trList);
    const int32_t* nbs = lists_.Begin(nbList);
    pair_.resize(static_cast<size_t>(k) * static_cast<size_t>(k));
    float* const pair = pair_.data();
    const Normal* const normal = normal_.data();
    for (int32_t i = 0; i < k; ++i) {
      const Normal& ni = normal[tris[i]];
      float* row = pair + static_cast<size_t>(i) * k;
      row[i] = ni.self;
      for (int32_t j = 0; j < i; ++j) {
        const Normal& nj = normal[tris[j]];
        row[j] = pair[static_cast<size_t>(j) * k + i] =
            (1.0f - (ni.x * nj.x + ni.y * nj.y + ni.z * nj.z)) * 0.5f;
      }
    }
    // Each triangle is a side of the edges to its other corners, counted once however often a
    // corner repeats; the first two sides are kept, in list order (a count above 2 only says
    // "more"). Without repeated corners u stands once in each of its triangles: its corner goes
    // to a spare entry, and each edge's sides are gathered as a bit set over u's triangles, so
    // no corner needs a test or waits on the count before it.
    sides_.resize(static_cast<size_t>(nbCount) + 1);
    for (int32_t n = 0; n < nbCount; ++n) slotOf_[nbs[n]] = n;
    if (clean_ && k <= 64) {
      sideBits_.assign(static_cast<size_t>(nbCount) + 1, 0);
      slotOf_[u] = nbCount;
      for (int32_t i = 0; i < k; ++i) {
        const Corners& c = corners_[tris[i]];
        const uint64_t bit = uint64_t{1} << i;
        for (int j = 0; j < 3; ++j) {
          const int32_t slot = slotOf_[c[j]];
          if (slot >= 0) sideBits_[slot] |= bit;
        }
      }
      slotOf_[u] = -1;
      for (int32_t n = 0; n < nbCount; ++n) {
        const uint64_t m0 = sideBits_[n], m1 = m0 & (m0 - 1), m2 = m1 & (m1 - 1);
        Sides& s = sides_[n];
        s.count = (m0 != 0) + (m1 != 0) + (m2 != 0);
        s.first[0] = std::countr_zero(m0);
        s.first[1] = std::countr_zero(m1);
      }
    } else {
      std::fill(sides_.begin(), sides_.end(), Sides{});
      for (int32_t i = 0; i < k; ++i) {
        const Corners& c = corners_[tris[i]];
        for (int j = 0; j < 3; ++j) {
          if ((j > 0 && c[j] == c[0]) || (j == 2 && c[2] == c[1])) continue;
          const int32_t slot = slotOf_[c[j]];
          if (slot < 0) continue;
          Sides& s = sides_[slot];
          if (s.count < 2) s.first[s.count] = i;
          ++s.count;
        }
      }
    }
    for (int32_t n = 0; n < nbCount; ++n) slotOf_[nbs[n]] = -1;

    float best = 100000000.0f;
    int32_t bestTarget = -1;
    const KVector3 pu = position[u];
    for (int32_t ni = 0; ni < nbCount; ++ni) {
      const int32_t n = nbs[ni];
      const Sides& s = sides_[ni];
      if (s.count < 2) {
        bestTarget = n;  // a border edge: keep the cost found so far
        sawBorder = true;
        break;
      }
      // No cost is below zero (the curvature is at least 0), so after a zero the rest only
      // look for a border edge.
      if (!(best > 0.0f)) continue;
      float curvature = 0;
      if (s.count == 2) {
        // The largest of the smaller of two rows; max and min are exact in any order, so
        // the odd and even columns go to two maxima that do not wait on each other.
        const float* a = pair + static_cast<size_t>(s.first[0]) * k;
        const float* b = pair + static_cast<size_t>(s.first[1]) * k;
        float odd = 0;
        int32_t f = 0;
        for (; f + 1 < k; f += 2) {
          float m0 = 1, m1 = 1;
          if (a[f] < m0) m0 = a[f];
          if (b[f] < m0) m0 = b[f];
          if (m0 > curvature) curvature = m0;
          if (a[f + 1] < m1) m1 = a[f + 1];
          if (b[f + 1] < m1) m1 = b[f + 1];
          if (m1 > odd) odd = m1;
        }
        if (f < k) {
          float m0 = 1;
          if (a[f] < m0) m0 = a[f];
          if (b[f] < m0) m0 = b[f];
          if (m0 > curvature) curvature = m0;
        }
        if (odd > curvature) curvature = odd;
      } else {
        many_.clear();
        for (int32_t i = 0; i < k; ++i)
          if (HasVertex(tris[i], n)) many_.push_back(i);
        for (int32_t f = 0; f < k; ++f) {
          const float* row = pair + static_cast<size_t>(f) * k;
          float minCurv = 1;
          for (int32_t si : many_)
            if (row[si] < minCurv) minCurv = row[si];
          if (minCurv > curvature) curvature = minCurv;
        }
      }
      const KVector3 d = position[n] - pu;
      const float c = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * curvature;
      if (c < best) {
        bestTarget = n;
        best = c;
      }
    }
    cost[u] = best;
    target[u] = bestTarget;
  }

  // Collapses u onto its target, then recomputes the cost of each former neighbour and reports
  // it at once (a heap must see one changed key at a time).
  template <typename Changed>
  void Collapse(int32_t u, Changed changed) {
    const int32_t to = target[u];
    if (to < 0) {
      RemoveVertex(u);
      return;
    }
    const int32_t nbList = Neighbours(u), trList = Triangles(u);
    remembered_.assign(lists_.Begin(nbList), lists_.Begin(nbList) + lists_.Size(nbList));
    for (int32_t i = lists_.Size(trList); i-- > 0;) {
      const int32_t ti = lists_.At(trList, i);
      if (HasVertex(ti, to)) DeleteTriangle(ti, u);
    }
    for (int32_t i = lists_.Size(trList); i-- > 0;) {
      const int32_t ti = lists_.At(trList, i);
      // Without repeated corners a triangle stands once in u's list, so the one being moved
      // is the last.
      if (clean_)
        lists_.EraseAt(trList, i);
      else
        lists_.RemoveFirst(trList, ti);
      ReplaceVertex(ti, u, to);
    }
    lists_.Clear(nbList);
    for (int32_t n : remembered_) {
      VertexCost(n);
      changed(n);
    }
  }

 private:
  static int32_t Triangles(int32_t x) { return 2 * x; }
  static int32_t Neighbours(int32_t x) { return 2 * x + 1; }

  // A triangle's unit normal, and its curvature term with itself, (1 - n . n) / 2, which is
  // not quite 0 after rounding.
  struct Normal {
    float x = 0, y = 0, z = 0;
    float self = 0.5f;
  };

  void ComputeNormal(int32_t ti) {
    const Corners& c = corners_[ti];
    const KVector3 &p0 = position[c[0]], &p1 = position[c[1]], &p2 = position[c[2]];
    const KVector3 a = p1 - p0, b = p2 - p1;
    const KVector3 n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len == 0.0f) return;  // a degenerate triangle keeps its previous normal
    Normal& o = normal_[ti];
    o.x = n.x / len, o.y = n.y / len, o.z = n.z / len;
    o.self = (1.0f - (o.x * o.x + o.y * o.y + o.z * o.z)) * 0.5f;
  }

  void AddTriangle(int32_t a, int32_t b, int32_t c) {
    const int32_t ti = static_cast<int32_t>(corners_.size());
    corners_.push_back({a, b, c});
    normal_.push_back({});
    ComputeNormal(ti);
    const Corners& tc = corners_[ti];
    for (int i = 0; i < 3; ++i) {
      lists_.Push(Triangles(tc[i]), ti);
      // A vertex is never its own neighbour, even in a face that repeats it.
      for (int j = 0; j < 3; ++j)
        if (i != j && tc[j] != tc[i]) lists_.AddUnique(Neighbours(tc[i]), tc[j]);
    }
  }

  bool HasVertex(int32_t ti, int32_t x) const {
    const Corners& c = corners_[ti];
    return c[0] == x || c[1] == x || c[2] == x;
  }

  void RemoveIfNonNeighbour(int32_t a, int32_t n) {
    const int32_t at = lists_.Find(Neighbours(a), n);
    if (at < 0) return;
    const int32_t trList = Triangles(a);
    const int32_t* tris = lists_.Begin(trList);
    for (int32_t i = 0, count = lists_.Size(trList); i < count; ++i)
      if (HasVertex(tris[i], n)) return;
    lists_.EraseAt(Neighbours(a), at);
  }

  // The collapsing vertex u's own neighbour list is not kept up to date while its triangles go:
  // nothing reads it before the collapse ends, and it ends empty (a vertex only lists
  // neighbours it shares a triangle with, and u is left with none), so it is simply cleared.

  void DeleteTriangle(int32_t ti, int32_t u) {
    const Corners c = corners_[ti];
    for (int32_t x : c) lists_.RemoveFirst(Triangles(x), ti);
    for (int i = 0; i < 3; ++i) {
      const int32_t a = c[i], b = c[(i + 1) % 3];
      if (a != u) RemoveIfNonNeighbour(a, b);
      if (b != u) RemoveIfNonNeighbour(b, a);
    }
  }

  // Moves triangle ti, already taken off from's list, to `to`.
  void ReplaceVertex(int32_t ti, int32_t from, int32_t to) {
    Corners& c = corners_[ti];
    if (c[0] == from)
      c[0] = to;
    else if (c[1] == from)
      c[1] = to;
    else
      c[2] = to;
    lists_.Push(Triangles(to), ti);
    const Corners tc = c;
    // `to` lost `from` as a neighbour with their last shared triangle, and gets it back only
    // from a triangle that still has `from` as a corner, one that repeated it.
    for (int i = 0; i < 3; ++i)
      if (tc[i] != from && !(clean_ && tc[i] == to)) RemoveIfNonNeighbour(tc[i], from);
    for (int i = 0; i < 3; ++i)
      if (tc[i] != from)
        for (int j = 0; j < 3; ++j)
          if (i != j && tc[i] != tc[j]) lists_.AddUnique(Neighbours(tc[i]), tc[j]);
    ComputeNormal(ti);
  }

  void RemoveVertex(int32_t u) {
    const int32_t nbList = Neighbours(u);
    while (lists_.Size(nbList) > 0) {
      const int32_t n = lists_.At(nbList, 0);
      lists_.RemoveFirst(Neighbours(n), u);
      lists_.RemoveFirst(nbList, n);
    }
  }

  ListPool lists_;
  std::vector<Corners> corners_;  // per triangle
  std::vector<Normal> normal_;    // per triangle
  struct Sides {
    int32_t count = 0;
    int32_t first[2] = {-1, -1};
  };
  bool clean_ = true;               // no triangle repeats a corner (none ever will then)
  std::vector<int32_t> slotOf_;     // per vertex: its place in the list being costed, or -1
  std::vector<Sides> sides_;        // per neighbour of the vertex being costed
  std::vector<uint64_t> sideBits_;  // the same as bit sets over its triangles
  std::vector<int32_t> many_;
  std::vector<int32_t> remembered_;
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
  closed = true;
  if (V == 0 || F == 0) return;

  Collapser c;
  c.Init(m);
  for (int32_t i = 0; i < V; ++i) c.VertexCost(i);
  // An edge is in its ends' neighbour lists, and without repeated corners its side count is the
  // number of faces on it, so the first costs have met a border edge exactly when the mesh is
  // open. A face that repeats a corner counts an edge as often as it has it, which the sides do
  // not, so such meshes count their edges.
  closed = c.Clean() ? !c.sawBorder : EveryEdgeHasTwoFaces(m.faces);

  auto take = [&](int32_t mn, int32_t remaining) {
    permutation[mn] = remaining - 1;
    collapseMap[remaining - 1] = c.target[mn];
  };
  if (linearScan) {
    std::vector<int32_t> alive(static_cast<size_t>(V));
    for (int32_t i = 0; i < V; ++i) alive[i] = i;
    while (!alive.empty()) {
      size_t best = 0;
      for (size_t i = 0; i < alive.size(); ++i)
        if (c.cost[alive[i]] < c.cost[alive[best]]) best = i;
      const int32_t mn = alive[best];
      take(mn, static_cast<int32_t>(alive.size()));
      c.Collapse(mn, [](int32_t) {});
      alive.erase(alive.begin() + static_cast<ptrdiff_t>(best));
    }
  } else {
    CostHeap heap(c.cost);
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
  const bool closedBefore = reduction->closed;
  // Faces that keep three distinct corners, and how many of them use each edge.
  std::vector<std::array<int32_t, 3>> mapped(static_cast<size_t>(reduction->FaceCount()));
  size_t kept = 0;
  for (int32_t fi = 0; fi < reduction->FaceCount(); ++fi) {
    std::array<int32_t, 3>& c = mapped[static_cast<size_t>(fi)];
    c = reduction->MapCorners(fi, t);
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
      c[0] = -1;
    else
      ++kept;
  }
  EdgeCounts edgeUses(3 * kept);
  for (const std::array<int32_t, 3>& c : mapped)
    if (c[0] >= 0)
      for (int k = 0; k < 3; ++k) ++edgeUses.At(c[k], c[(k + 1) % 3]);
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
        const int32_t uses = edgeUses.At(c[k], c[(k + 1) % 3]);
        border = border || uses < 2;
        tears = tears || uses == 2;
      }
      const KVector4 a = p1 - p0, b = p2 - p0;
      const bool flat = a.y * b.z - a.z * b.y == 0.0f && a.z * b.x - a.x * b.z == 0.0f &&
                        a.x * b.y - a.y * b.x == 0.0f;
      if (border || !tears || (flat && !closedBefore)) {
        for (int k = 0; k < 3; ++k) --edgeUses.At(c[k], c[(k + 1) % 3]);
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
