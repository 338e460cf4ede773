// reduction - KReductionMesh: the progressive-mesh collapse order behind the "Reduction" operator.
//
// Every vertex is collapsed, cheapest first, onto the neighbour whose edge costs least (edge
// length times the curvature it removes); the order gives each vertex a position and a collapse
// map, and reducing to t vertices maps every corner at position t or above down the map.
//
// The cheapest vertex is taken from an indexed heap keyed on (cost, vertex index). Vertices stay
// in index order while others are removed, so the first vertex of smallest cost in list order is
// exactly the heap's minimum: the order is the one a linear scan per collapse gives, at
// O(n log n) instead of O(n^2). The linear scan is kept for tests and benchmarks. Whether the
// unreduced mesh is closed is found on the way and kept with the order.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace drux {

class KObject;

class KReductionMesh {
 public:
  explicit KReductionMesh(KObject* owner) : mesh(owner) {}

  KObject* mesh;
  std::vector<int32_t> collapseMap;                 // per position: the position it collapses onto
  std::vector<int32_t> permutation;                 // per original vertex index: its position
  std::vector<std::array<int32_t, 3>> faceCorners;  // per face, in collapse numbering
  bool closed = true;  // every edge of the unreduced faces has a second face
  int32_t FaceCount() const { return static_cast<int32_t>(faceCorners.size()); }

  // Builds the collapse order from the mesh, reorders its vertices into collapse order and
  // records the face corners. `linearScan` selects the quadratic minimum search.
  void Build(bool linearScan = false);
  // The corners of face i with every position >= t mapped down the collapse map.
  std::array<int32_t, 3> MapCorners(int32_t face, int32_t t) const;
};

}  // namespace drux
