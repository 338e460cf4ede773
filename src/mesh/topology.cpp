// topology - BuildTopology: per-vertex face and edge lists, face neighbours, the edge list with
// border and crease flags, and the vertex classes that subdivision reads.
//
// Both per-vertex lists are slices of one pool each, so a rebuild makes two allocations at most
// (none when the arrays already have room). Neighbour search is linear in the faces around a
// vertex. Subdivision works the finer level's topology out from the coarser one's instead
// (refine_topology.cpp).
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

void KObject::BuildTopologyFrom(std::span<const int32_t> corners, std::span<const int32_t> groups) {
  const int32_t V = VertexCount(), F = FaceCount();
  static std::vector<int32_t> searched, faceEdges, sharpEdges;
  // The per-vertex counts, slices and classes are worked out in compact arrays and written to
  // the vertex records once, at the end: counting into the records themselves touched a record
  // per corner, several times over.
  static std::vector<int32_t> faceCount, faceStart, edgeCount, edgeStart;
  static std::vector<uint32_t> classFlags;
  faceEdges.assign(static_cast<size_t>(F) * 3, -1);
  faceCount.assign(static_cast<size_t>(V), 0);
  edgeCount.assign(static_cast<size_t>(V), 0);
  faceStart.resize(static_cast<size_t>(V));
  edgeStart.resize(static_cast<size_t>(V));
  classFlags.assign(static_cast<size_t>(V), 0);
  auto hasCorner = [&](int32_t g, int32_t v) {
    const int32_t* c = &corners[g * 3];
    return c[0] == v || c[1] == v || c[2] == v;
  };

  // 1-2. Face lists per vertex, in face order (a counting sort into one pool).
  for (int32_t c : corners)
    if (c >= 0) ++faceCount[c];
  int32_t total = 0;
  for (int32_t v = 0; v < V; ++v) {
    faceStart[v] = total;
    total += faceCount[v];
    faceCount[v] = 0;
  }
  facePool.resize(static_cast<size_t>(total));
  faceCornerPool.resize(static_cast<size_t>(total));
  for (int32_t fi = 0; fi < F; ++fi)
    for (int k = 0; k < 3; ++k) {
      const int32_t c = corners[fi * 3 + k];
      if (c < 0) continue;
      faceCornerPool[faceStart[c] + faceCount[c]] = static_cast<uint8_t>(k);
      facePool[faceStart[c] + faceCount[c]++] = fi;
    }

  // 3. Neighbour k: the first other face around corner k that also uses corner k + 1.
  searched.assign(static_cast<size_t>(F) * 3, -1);
  for (int32_t fi = 0; fi < F; ++fi) {
    for (int k = 0; k < 3; ++k) {
      const int32_t a = corners[fi * 3 + k], b = corners[fi * 3 + (k + 1) % 3];
      if (a < 0) continue;
      const int32_t* around = &facePool[faceStart[a]];
      for (int32_t i = 0; i < faceCount[a]; ++i) {
        const int32_t g = around[i];
        if (g != fi && hasCorner(g, b)) {
          searched[fi * 3 + k] = g;
          break;
        }
      }
    }
  }
  const std::span<const int32_t> links = searched;

  // 4-5. Edges, shared with the neighbour that links back.
  edges.clear();
  edges.reserve(static_cast<size_t>(F) * 3);
  closed = true;
  for (int32_t fi = 0; fi < F; ++fi) {
    for (int k = 0; k < 3; ++k) {
      if (faceEdges[fi * 3 + k] >= 0) continue;
      const int32_t a = corners[fi * 3 + k], b = corners[fi * 3 + (k + 1) % 3];
      if (a < 0 || b < 0) continue;
      KEdge e;
      e.vertex[0] = a, e.vertex[1] = b, e.face[0] = fi;
      const int32_t ei = EdgeCount();
      ++edgeCount[a];
      ++edgeCount[b];
      faceEdges[fi * 3 + k] = ei;
      const int32_t n = links[fi * 3 + k];
      if (n >= 0) {
        int j = 0;
        while (j < 3 && links[n * 3 + j] != fi) ++j;
        if (j < 3) {
          faceEdges[n * 3 + j] = ei;
          e.face[1] = n;
        } else {
          MeshMessage("horror terror and fear");
        }
      } else {
        closed = false;
      }
      edges.push_back(e);
    }
  }
  for (int32_t fi = 0; fi < F; ++fi) {
    KFace& f = faces[fi];
    for (int k = 0; k < 3; ++k) {
      f.neighbour[k] = links[fi * 3 + k];
      f.edge[k] = faceEdges[fi * 3 + k];
    }
  }

  // 6. Edge lists per vertex, in edge order.
  total = 0;
  for (int32_t v = 0; v < V; ++v) {
    edgeStart[v] = total;
    total += edgeCount[v];
    edgeCount[v] = 0;
  }
  edgePool.resize(static_cast<size_t>(total));
  for (int32_t ei = 0; ei < EdgeCount(); ++ei) {
    for (int32_t v : edges[ei].vertex) edgePool[edgeStart[v] + edgeCount[v]++] = ei;
  }

  // 7. Flags: border when a face is missing, crease when the smoothing groups share no bit.
  // Each vertex counts its border and crease edges, so that step 8 visits only those vertices.
  sharpEdges.assign(static_cast<size_t>(V), 0);
  for (KEdge& e : edges) {
    if (e.face[0] < 0 || e.face[1] < 0)
      e.flags = kEdgeBorder;
    else if ((groups[e.face[0]] & groups[e.face[1]]) == 0)
      e.flags = kEdgeCrease;
    else
      e.flags = 0;
    if (e.flags) ++sharpEdges[e.vertex[0]], ++sharpEdges[e.vertex[1]];
  }

  // 8. Vertex classes, for the vertices on a border or crease.
  for (int32_t vi = 0; vi < V; ++vi) {
    if (sharpEdges[vi] == 0) continue;
    classFlags[vi] = ClassifyVertex(
        vertices, vi,
        {&edgePool[static_cast<size_t>(edgeStart[vi])], static_cast<size_t>(edgeCount[vi])}, edges,
        smoothingAngle);
  }

  for (int32_t vi = 0; vi < V; ++vi) {
    KVertex& v = vertices[vi];
    v.edgeCount = edgeCount[vi], v.edgeStart = edgeStart[vi];
    v.faceCount = faceCount[vi], v.faceStart = faceStart[vi];
    v.classFlags = classFlags[vi];
  }

  topologyDirty = false;
  MeshMessage("%i faces, %i vertices, %i edges", F, V, EdgeCount());
}

}  // namespace drux
