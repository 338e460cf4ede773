// mesh_fixtures - small meshes and helpers shared by the mesh tests.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "mesh/object.h"
#include "mesh/object_list.h"
#include "mesh/operators.h"

namespace drux::test {

inline std::unique_ptr<KObject> MakeMesh(const std::vector<KVector3>& pos,
                                         const std::vector<std::array<int, 3>>& tris,
                                         const std::vector<int>& groups = {}) {
  auto m = std::make_unique<KObject>();
  for (const KVector3& p : pos) {
    KVertex v;
    v.position = {p.x, p.y, p.z, 1};
    m->vertices.push_back(v);
  }
  for (size_t i = 0; i < tris.size(); ++i) {
    KFace f;
    for (int k = 0; k < 3; ++k) f.corner[k] = tris[i][k];
    f.smoothGroups = groups.empty() ? 1 : groups[i];
    m->faces.push_back(f);
  }
  m->RecomputeNormals();
  return m;
}

inline std::unique_ptr<KObject> MakeBox() {
  auto m = std::make_unique<KObject>();
  BuildShape(*m, 4, 2, 6, {0, 0, 1}, {}, {});
  return m;
}

// A cube of side 2 * half centred on the origin: 8 vertices, 12 faces wound outward, each side
// its own smoothing group (so corner normals stay flat).
inline std::unique_ptr<KObject> MakeCube(float half = 0.5f) {
  const float h = half;
  std::vector<KVector3> p = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                             {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
  std::vector<std::array<int, 3>> t = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                       {0, 1, 5}, {0, 5, 4}, {3, 7, 6}, {3, 6, 2},
                                       {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
  std::vector<int> groups(t.size());
  for (size_t i = 0; i < groups.size(); ++i) groups[i] = 1 << (i / 2);
  auto m = MakeMesh(p, t, groups);
  m->ComputeBounds();
  return m;
}

// An n x n grid of quads on [0, 1]^2 at z = 0, two triangles per quad, facing +z.
inline std::unique_ptr<KObject> MakeGrid(int n) {
  std::vector<KVector3> pos;
  std::vector<std::array<int, 3>> tris;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      pos.push_back({static_cast<float>(x) / n, static_cast<float>(y) / n, 0});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      tris.push_back({a, b, d});
      tris.push_back({a, d, c});
    }
  return MakeMesh(pos, tris);
}

// Signed volume of a closed mesh: positive when the faces wind outward.
inline double SignedVolume(const KObject& m) {
  double v = 0;
  for (const KFace& f : m.faces) {
    const KVector4 &a = m.Corner(f, 0), &b = m.Corner(f, 1), &c = m.Corner(f, 2);
    v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
          double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
          double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
         6.0;
  }
  return v;
}

// Collects the diagnostic lines (the mesh checks among them) while alive.
struct MessageCapture {
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> t;
    return t;
  }
  MessageCapture() {
    Texts().clear();
    CaptureForTest(true);
  }
  ~MessageCapture() { CaptureForTest(false); }
  bool Saw(const std::string& s) const {
    for (const std::string& t : Texts())
      if (t.find(s) != std::string::npos) return true;
    return false;
  }
  static void CaptureForTest(bool on);
};

}  // namespace drux::test
