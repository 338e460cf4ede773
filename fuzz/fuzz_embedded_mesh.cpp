// fuzz_embedded_mesh - libFuzzer target for the mesh formats embedded in projects: the simple
// variant (plain and packed coordinates), the full variant (normals, UV channels, transform and
// vertex animation) and the transform-animation block of "Set Transform2".
//
// The formats carry no section lengths, so every count and offset comes from the data: any
// input must be read or refused without reading out of bounds (AddressSanitizer), and a mesh
// that loads must only have faces whose corners name its own vertices. The time at which the
// animated formats are read comes from the input's first four bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "mesh/embedded_mesh.h"
#include "mesh/object.h"

namespace {

void CheckFaces(const drux::KObject& mesh) {
  const int64_t vertices = static_cast<int64_t>(mesh.vertices.size());
  for (const auto& face : mesh.faces) {
    for (int c = 0; c < 3; ++c) {
      if (face.corner[c] < 0 || face.corner[c] >= vertices) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  float t = 0;
  if (size >= 4) {
    std::memcpy(&t, data, 4);
    if (!std::isfinite(t)) t = 0;
  }
  const std::span<const uint8_t> bytes(data, size);
  {
    drux::KObject mesh;
    if (drux::LoadSimpleMesh(mesh, bytes)) CheckFaces(mesh);
  }
  {
    drux::KObject mesh;
    if (drux::LoadFullMesh(mesh, bytes, t)) CheckFaces(mesh);
  }
  drux::KMatrix34 m;
  (void)drux::ReadTransformAnimation(bytes, t, m);
  (void)drux::PickFrame(t, size >= 8 ? static_cast<int32_t>(data[4] << 8 | data[5]) : 0,
                        size >= 8 ? data[6] : 0, size >= 8 ? data[7] : 0);
  return 0;
}
