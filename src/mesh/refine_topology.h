// refine_topology - the topology of a Loop level worked out from the coarser level's topology
// (subdivide.cpp), and the vertex class that both it and BuildTopology give a vertex.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mesh/object.h"

namespace drux {

// Class bits (KVertexClass) of vertex vi with the given edges, in edge order: smooth border,
// corner or crease, from the turning angle of its border or crease curve.
uint32_t ClassifyVertex(std::span<const KVertex> vertices, int32_t vi,
                        std::span<const int32_t> vertexEdges, std::span<const KEdge> edges,
                        float smoothingAngle);

// The finer level's topology, exactly as BuildTopology would build it on that level.
struct KRefinedTopology {
  std::vector<KEdge> edges;
  std::vector<int32_t> facePool;
  std::vector<uint8_t> faceCornerPool;
  std::vector<int32_t> edgePool;
  bool closed = true;
  // When asked for: the fine faces' unit normals and their lengths (UnitFaceNormal).
  std::vector<KVector4> faceNormal;
  std::vector<float> faceNormalLength;
};

// The finer level's topology from `coarse` (its topology current, its face neighbours
// derivable: every neighbour links back once, across the same two vertices, and no face repeats
// a vertex), in two steps. PrepareRefinement reads `coarse` only: it sizes `out` and numbers the
// fine edges. RefineTopology then writes the fine faces' `nf` corners, groups, neighbours and
// edges (every field of `nf`, save the normal and corner normals with `faceNormals`: the normals
// pass writes those), the fine vertices' `nv` lists and classes, and the rest of `out`; `nv` holds
// the fine positions already. Fine face 4f + k is the corner triangle of coarse
// face f at its corner k, 4f + 3 the middle one, and fine vertex V + e is the vertex on coarse
// edge e. With `faceNormals` the fine faces' normals come too, as each face is written (the last
// level's normals pass then has them).
void PrepareRefinement(const KObject& coarse, KRefinedTopology& out);
void RefineTopology(const KObject& coarse, std::vector<KVertex>& nv, std::vector<KFace>& nf,
                    KRefinedTopology& out, bool faceNormals = false);

}  // namespace drux
