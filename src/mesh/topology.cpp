// topology - BuildTopology: per-vertex face and edge lists, face neighbours, the edge list with
// border and crease flags, and the vertex classes that subdivision reads.
//
// Both per-vertex lists are slices of one pool each, so a rebuild makes two allocations at most
// (none when the arrays already have room). Neighbour search is linear in the faces around a
// vertex. Subdivision works the finer level's topology out from the coarser one's instead
// (refine_topology.cpp).
#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/diagnostics.h"
#include "mesh/object.h"
#include "mesh/refine_topology.h"

namespace drux {

float AngleBetween(const KVector4& a, const KVector4& b) {
  const float l = a.Length() * b.Length();
  if (l == 0.0f) return 0.0f;
  float c = a.Dot(b) / l;
  // Rounding can push the cosine of (anti)parallel vectors past +-1; acos would give NaN.
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  return std::acos(c);
}

// The measure is the turning angle of the border (or crease) curve at the vertex: the angle
// between (v - a) and (b - v). A straight border turns by 0 and is a smooth border; a spike turns
// by nearly pi and is a corner, which subdivision keeps fixed.
uint32_t ClassifyVertex(std::span<const KVertex> vertices, int32_t vi,
                        std::span<const int32_t> vertexEdges, std::span<const KEdge> edges,
                        float smoothingAngle) {
  uint32_t flags = 0;
  const KVector4& position = vertices[vi].position;
  int sharp = 0;
  KVector4 a;
  for (const int32_t ei : vertexEdges) {
    const KEdge& e = edges[ei];
    if (!(e.flags & (kEdgeBorder | kEdgeCrease))) continue;
    if (e.flags & kEdgeCrease) flags |= kClassCrease;
    const int32_t other = e.vertex[0] == vi ? e.vertex[1] : e.vertex[0];
    const KVector4& o = vertices[other].position;
    if (sharp++ == 0) {
      a = o;
      continue;
    }
    KVector4 in = position - a, out = o - position;
    in.w = out.w = 0;
    if (in.Length() == 0.0f || out.Length() == 0.0f) continue;
    in.NormalizeUnchecked();
    out.NormalizeUnchecked();
    if (smoothingAngle > AngleBetween(in, out))
      flags |= kClassSmoothBorder;
    else
      flags |= kClassCorner;
  }
  if (sharp > 2) {
    flags |= kClassCorner;
    flags &= ~kClassSmoothBorder;
  }
  return flags;
}

void KObject::BuildTopology() {
  if (!topologyDirty || faces.empty()) return;
  const int32_t V = VertexCount(), F = FaceCount();
  // Faces are large records; the builder runs on compact copies of the corners and the groups
  // (kept between calls: the system is single-threaded).
  static std::vector<int32_t> corners, groups;
  corners.resize(static_cast<size_t>(F) * 3);
  groups.resize(static_cast<size_t>(F));
  for (int32_t fi = 0; fi < F; ++fi) {
    const KFace& f = faces[fi];
    for (int k = 0; k < 3; ++k) {
      const int32_t c = f.corner[k];
      corners[fi * 3 + k] = (c >= 0 && c < V) ? c : -1;
    }
    groups[fi] = f.smoothGroups;
  }
  BuildTopologyFrom(corners, groups);
}

namespace {

// Steps 1-7 of a build: everything that follows from the corners and groups alone.
void BuildConnectivity(KConnectivity& c, std::span<const int32_t> corners,
                       std::span<const int32_t> groups, int32_t V) {
  const int32_t F = static_cast<int32_t>(groups.size());
  c.corners.assign(corners.begin(), corners.end());
  c.groups.assign(groups.begin(), groups.end());
  c.vertexCount = V;
  std::vector<int32_t>&faceCount = c.faceCount, &faceStart = c.faceStart, &edgeCount = c.edgeCount,
  &edgeStart = c.edgeStart;
  c.faceEdges.assign(static_cast<size_t>(F) * 3, -1);
  faceCount.assign(static_cast<size_t>(V), 0);
  edgeCount.assign(static_cast<size_t>(V), 0);
  faceStart.resize(static_cast<size_t>(V));
  edgeStart.resize(static_cast<size_t>(V));
  auto hasCorner = [&](int32_t g, int32_t v) {
    const int32_t* cs = &corners[g * 3];
    return cs[0] == v || cs[1] == v || cs[2] == v;
  };

  // 1-2. Face lists per vertex, in face order (a counting sort into one pool).
  for (int32_t k : corners)
    if (k >= 0) ++faceCount[k];
  int32_t total = 0;
  for (int32_t v = 0; v < V; ++v) {
    faceStart[v] = total;
    total += faceCount[v];
    faceCount[v] = 0;
  }
  c.facePool.resize(static_cast<size_t>(total));
  c.faceCornerPool.resize(static_cast<size_t>(total));
  for (int32_t fi = 0; fi < F; ++fi)
    for (int k = 0; k < 3; ++k) {
      const int32_t v = corners[fi * 3 + k];
      if (v < 0) continue;
      c.faceCornerPool[faceStart[v] + faceCount[v]] = static_cast<uint8_t>(k);
      c.facePool[faceStart[v] + faceCount[v]++] = fi;
    }

  // 3. Neighbour k: the first other face around corner k that also uses corner k + 1.
  c.links.assign(static_cast<size_t>(F) * 3, -1);
  for (int32_t fi = 0; fi < F; ++fi) {
    for (int k = 0; k < 3; ++k) {
      const int32_t a = corners[fi * 3 + k], b = corners[fi * 3 + (k + 1) % 3];
      if (a < 0) continue;
      const int32_t* around = &c.facePool[faceStart[a]];
      for (int32_t i = 0; i < faceCount[a]; ++i) {
        const int32_t g = around[i];
        if (g != fi && hasCorner(g, b)) {
          c.links[fi * 3 + k] = g;
          break;
        }
      }
    }
  }
  const std::span<const int32_t> links = c.links;

  // 4-5. Edges, shared with the neighbour that links back.
  c.edges.clear();
  c.edges.reserve(static_cast<size_t>(F) * 3);
  c.closed = true;
  c.unmatchedLinks = 0;
  for (int32_t fi = 0; fi < F; ++fi) {
    for (int k = 0; k < 3; ++k) {
      if (c.faceEdges[fi * 3 + k] >= 0) continue;
      const int32_t a = corners[fi * 3 + k], b = corners[fi * 3 + (k + 1) % 3];
      if (a < 0 || b < 0) continue;
      KEdge e;
      e.vertex[0] = a, e.vertex[1] = b, e.face[0] = fi;
      const int32_t ei = static_cast<int32_t>(c.edges.size());
      ++edgeCount[a];
      ++edgeCount[b];
      c.faceEdges[fi * 3 + k] = ei;
      const int32_t n = links[fi * 3 + k];
      if (n >= 0) {
        int j = 0;
        while (j < 3 && links[n * 3 + j] != fi) ++j;
        if (j < 3) {
          c.faceEdges[n * 3 + j] = ei;
          e.face[1] = n;
        } else {
          ++c.unmatchedLinks;
        }
      } else {
        c.closed = false;
      }
      c.edges.push_back(e);
    }
  }

  // 6. Edge lists per vertex, in edge order.
  total = 0;
  for (int32_t v = 0; v < V; ++v) {
    edgeStart[v] = total;
    total += edgeCount[v];
    edgeCount[v] = 0;
  }
  c.edgePool.resize(static_cast<size_t>(total));
  for (int32_t ei = 0; ei < static_cast<int32_t>(c.edges.size()); ++ei) {
    for (int32_t v : c.edges[ei].vertex) c.edgePool[edgeStart[v] + edgeCount[v]++] = ei;
  }

  // 7. Flags: border when a face is missing, crease when the smoothing groups share no bit.
  // Each vertex counts its border and crease edges, so that step 8 visits only those vertices.
  c.sharpEdges.assign(static_cast<size_t>(V), 0);
  for (KEdge& e : c.edges) {
    if (e.face[0] < 0 || e.face[1] < 0)
      e.flags = kEdgeBorder;
    else if ((groups[e.face[0]] & groups[e.face[1]]) == 0)
      e.flags = kEdgeCrease;
    else
      e.flags = 0;
    if (e.flags) ++c.sharpEdges[e.vertex[0]], ++c.sharpEdges[e.vertex[1]];
  }
}

bool Matches(const KConnectivity& c, std::span<const int32_t> corners,
             std::span<const int32_t> groups, int32_t V) {
  return c.vertexCount == V && std::ranges::equal(c.corners, corners) &&
         std::ranges::equal(c.groups, groups);
}

}  // namespace

void KObject::BuildTopologyFrom(std::span<const int32_t> corners, std::span<const int32_t> groups) {
  const int32_t V = VertexCount(), F = FaceCount();
  if (!connectivity) connectivity = std::make_unique<KConnectivity>();
  KConnectivity& c = *connectivity;
  if (!Matches(c, corners, groups, V)) BuildConnectivity(c, corners, groups, V);
  for (int i = 0; i < c.unmatchedLinks; ++i) MeshMessage("horror terror and fear");

  edges = c.edges;
  edgePool = c.edgePool;
  facePool = c.facePool;
  faceCornerPool = c.faceCornerPool;
  closed = c.closed;
  for (int32_t fi = 0; fi < F; ++fi) {
    KFace& f = faces[fi];
    for (int k = 0; k < 3; ++k) {
      f.neighbour[k] = c.links[fi * 3 + k];
      f.edge[k] = c.faceEdges[fi * 3 + k];
    }
  }

  // 8. Vertex classes, for the vertices on a border or crease: the only step that looks at the
  // positions, so it runs on every build.
  for (int32_t vi = 0; vi < V; ++vi) {
    KVertex& v = vertices[vi];
    v.edgeCount = c.edgeCount[vi], v.edgeStart = c.edgeStart[vi];
    v.faceCount = c.faceCount[vi], v.faceStart = c.faceStart[vi];
    v.classFlags = c.sharpEdges[vi] == 0
                       ? 0
                       : ClassifyVertex(vertices, vi,
                                        {&edgePool[static_cast<size_t>(c.edgeStart[vi])],
                                         static_cast<size_t>(c.edgeCount[vi])},
                                        edges, smoothingAngle);
  }

  topologyDirty = false;
  MeshMessage("%i faces, %i vertices, %i edges", F, V, EdgeCount());
}

}  // namespace drux
