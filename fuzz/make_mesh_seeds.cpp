// make_mesh_seeds - writes small embedded meshes (simple plain, simple packed, full with UVs)
// made by the project's own encoders into a folder, as the seed corpus of fuzz_embedded_mesh.
//   make_mesh_seeds DIR
#include <cstdio>
#include <string>

#include "mesh/embedded_mesh.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_mesh_seeds DIR\n");
    return 2;
  }
  // A tetrahedron with a UV per corner.
  drux::KMeshSource m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const int32_t faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  for (const auto& f : faces) {
    drux::KMeshSource::Face face;
    for (int c = 0; c < 3; ++c) {
      face.corner[c] = f[c];
      face.uv[c] = {static_cast<float>(c) * 0.5f, static_cast<float>(f[c]) * 0.25f, 0};
    }
    m.faces.push_back(face);
  }
  m.hasUV = true;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } seeds[] = {{"simple_plain.bin", drux::EncodeSimpleMesh(m, false)},
               {"simple_packed.bin", drux::EncodeSimpleMesh(m, true)},
               {"full.bin", drux::EncodeFullMesh(m)}};
  for (const auto& s : seeds) {
    const std::string path = std::string(argv[1]) + "/" + s.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size())
      return 1;
    std::fclose(f);
  }
  return 0;
}
