// embedded_mesh - the mesh formats carried inside a project: the simple variant (plain or packed
// coordinates), the full variant (corner normals, UV channels, transform and vertex animation)
// and the transform-animation block of "Set Transform2".
//
// The formats have no section lengths; every count and offset is checked against the data in
// 64-bit arithmetic before it is used, and a face whose corner lies outside the vertex list is
// dropped. Encoders (used by druxtool pack and the tests) write what the readers accept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/math.h"

namespace drux {

class KObject;

inline constexpr size_t kEmbeddedMeshMinimum = 136;

// Simple variant into `mesh`. False when rejected (the mesh is then empty if it got past the
// size check, or untouched below it). The caller runs RecomputeNormals.
bool LoadSimpleMesh(KObject& mesh, std::span<const uint8_t> data);
// Full variant at time t. False when rejected.
bool LoadFullMesh(KObject& mesh, std::span<const uint8_t> data, float t);

// Animated transform of "Set Transform2" at time t; false when the block is unusable.
bool ReadTransformAnimation(std::span<const uint8_t> data, float t, KMatrix34& out);

// Frame selection shared by the animated formats: e, fraction, and which frames to use.
struct KFramePick {
  enum Mode { kBase, kSingle, kBlend } mode = kBase;
  int64_t a = 0, b = 0;  // frame indices relative to the first frame, clamped to those present
  float fraction = 0;
};
KFramePick PickFrame(float t, int32_t frameCount, int32_t first, int32_t last);

// --- encoders ---
struct KMeshSource {
  std::vector<KVector3> positions;
  struct Face {
    int32_t corner[3];
    int32_t smoothGroups = 0;
    int32_t materialId = 0;
    KVector3 normal[3];
    KVector3 uv[3];
  };
  std::vector<Face> faces;
  bool hasUV = false;
  KMatrix34 transform;
};
// packed: store coordinates as a first float, a step and 16-bit differences (lossy).
std::vector<uint8_t> EncodeSimpleMesh(const KMeshSource& m, bool packed);
std::vector<uint8_t> EncodeFullMesh(const KMeshSource& m);

}  // namespace drux
