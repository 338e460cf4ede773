// druxtool with meshes: an OBJ embedded by `pack` (simple and full variant) is loaded by
// "Load F3D", modified, and exported again by `druxtool mesh`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Obj {
  std::vector<std::array<float, 3>> v;
  size_t vn = 0, vt = 0, faces = 0;
};

Obj ReadObj(const fs::path& p) {
  Obj o;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    if (tag == "v") {
      std::array<float, 3> q{};
      ls >> q[0] >> q[1] >> q[2];
      o.v.push_back(q);
    } else if (tag == "vn") {
      ++o.vn;
    } else if (tag == "vt") {
      ++o.vt;
    } else if (tag == "f") {
      ++o.faces;
    }
  }
  return o;
}

int Druxtool(const std::string& args) {
  return std::system((std::string(DRUXTOOL) + " " + args + " 2>druxtool_stderr.txt").c_str());
}

TEST(DruxtoolMesh, ObjRoundTripThroughPackLoadAndExport) {
  const fs::path dir = fs::current_path() / "mesh_roundtrip";
  fs::create_directories(dir);
  // A unit cube of quads with texture coordinates, translated by (0, 0, 5).
  std::ofstream(dir / "cube.obj") << "# cube\n"
                                     "v -1 -1 4\nv 1 -1 4\nv 1 1 4\nv -1 1 4\n"
                                     "v -1 -1 6\nv 1 -1 6\nv 1 1 6\nv -1 1 6\n"
                                     "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                     "s 1\n"
                                     "f 1/1 4/4 3/3 2/2\nf 5/1 6/2 7/3 8/4\n"
                                     "f 1/1 2/2 6/3 5/4\nf 2/1 3/2 7/3 6/4\n"
                                     "f 3/1 4/2 8/3 7/4\nf 4/1 1/2 5/3 8/4\n";
  std::ofstream(dir / "scene.json") << R"({"operators": [
  {"name": "simple", "class": "Load F3D", "string": {"file": "cube.obj", "convert": "obj-simple"}},
  {"name": "packed", "class": "Load F3D",
   "string": {"file": "cube.obj", "convert": "obj-simple", "options": {"packed": true}}},
  {"name": "full", "class": "Load F3D", "string": {"file": "cube.obj", "convert": "obj-full"}},
  {"name": "smooth", "class": "Subdiv", "inputs": ["full"], "params": {"Div": 2}}
]})";
  ASSERT_EQ(
      Druxtool("pack " + (dir / "scene.json").string() + " -o " + (dir / "scene.drux").string()),
      0);
  for (const char* op : {"simple", "packed", "full"}) {
    SCOPED_TRACE(op);
    const fs::path out = dir / (std::string(op) + ".obj");
    ASSERT_EQ(
        Druxtool("mesh " + (dir / "scene.drux").string() + " --op " + op + " -o " + out.string()),
        0);
    const Obj o = ReadObj(out);
    ASSERT_EQ(o.v.size(), 8u);
    EXPECT_EQ(o.faces, 12u);
    EXPECT_EQ(o.vn, 36u);
    EXPECT_EQ(o.vt, std::string(op) == "full" ? 36u : 0u);
    const float tol = std::string(op) == "packed" ? 1e-3f : 0.0f;
    EXPECT_NEAR(o.v[0][0], -1, tol);
    EXPECT_NEAR(o.v[6][2], 6, tol);
    EXPECT_NEAR(o.v[2][1], 1, tol);
  }
  const fs::path out = dir / "smooth.obj";
  ASSERT_EQ(Druxtool("mesh " + (dir / "scene.drux").string() + " --op smooth -o " + out.string()),
            0);
  const Obj s = ReadObj(out);
  EXPECT_EQ(s.faces, 192u);
  for (const auto& p : s.v) {
    EXPECT_LT(std::abs(p[0]), 1.0f);  // smoothed inside the cube
    EXPECT_GT(p[2], 4.0f);
  }
  // Errors are reported, not crashed on.
  EXPECT_NE(Druxtool("mesh " + (dir / "scene.drux").string() + " --op nothing"), 0);
  std::ofstream(dir / "bad.obj") << "v 0 0 0\nf 1 2 3\n";
  std::ofstream(dir / "bad.json")
      << R"({"operators": [{"name": "m", "class": "Load F3D", "string": {"file": "bad.obj", "convert": "obj-full"}}]})";
  EXPECT_NE(Druxtool("pack " + (dir / "bad.json").string() + " -o " + (dir / "bad.drux").string()),
            0);
}

}  // namespace
