// druxtool with meshes: an OBJ embedded by `pack` (simple and full variant) is loaded by
// "Load F3D", modified, and exported again by `druxtool mesh`.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Holds what the checks need from an exported OBJ: the positions and the length of each normal,
// while texture coordinates and faces are only counted.
struct Obj {
  std::vector<std::array<float, 3>> v;
  std::vector<float> normalLengths;
  size_t vn = 0, vt = 0, faces = 0;
};

// Sorts each line by its first token and ignores any other tag (comments, s). A missing file gives
// an empty Obj, and numbers that fail to parse stay zero.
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
      float x = 0, y = 0, z = 0;
      ls >> x >> y >> z;
      o.normalLengths.push_back(std::sqrt(x * x + y * y + z * z));
    } else if (tag == "vt") {
      ++o.vt;
    } else if (tag == "f") {
      ++o.faces;
    }
  }
  return o;
}

// A folder of this process's own under the system's temporary directory.
fs::path WorkDir() {
  // The path is computed once per process and includes the pid, so two test processes never share
  // a folder. create_directories runs on every call.
  static const fs::path dir =
      fs::temp_directory_path() / ("druxtool-mesh-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// Runs the tool through the shell and overwrites stderr.txt on each call. It returns the exit
// status, or -1 when the child did not exit normally.
int Druxtool(const std::string& args) {
  const std::string err = (WorkDir() / "stderr.txt").string();
  const int raw = std::system((std::string(DRUXTOOL) + " " + args + " 2>'" + err + "'").c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Returns the whole stderr of the most recent Druxtool call, so it has to be read before the next
// call.
std::string LastError() {
  std::ifstream in(WorkDir() / "stderr.txt");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DruxtoolMesh, ObjRoundTripThroughPackLoadAndExport) {
  const fs::path dir = WorkDir() / "mesh_roundtrip";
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
  // Operators are numbered from 0 in this list, so lonely is #4 and noise is #5 in the error
  // messages below. lonely has no inputs and noise outputs a bitmap.
  std::ofstream(dir / "scene.json") << R"({"operators": [
  {"name": "simple", "class": "Load F3D", "string": {"file": "cube.obj", "convert": "obj-simple"}},
  {"name": "packed", "class": "Load F3D",
   "string": {"file": "cube.obj", "convert": "obj-simple", "options": {"packed": true}}},
  {"name": "full", "class": "Load F3D", "string": {"file": "cube.obj", "convert": "obj-full"}},
  {"name": "smooth", "class": "Subdiv", "inputs": ["full"], "params": {"Div": 2}},
  {"name": "lonely", "class": "Subdiv"},
  {"name": "noise", "class": "Perlin"}
]})";
  ASSERT_EQ(
      Druxtool("pack " + (dir / "scene.json").string() + " -o " + (dir / "scene.drux").string()),
      0);
  // For every loader the 6 quads come out as 12 triangles with 36 corner normals, 3 per triangle.
  // Only the full variant keeps texture coordinates, one per corner.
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
    // Only the packed variant may move a position, by up to 1e-3; the other two must match
    // exactly.
    const float tol = std::string(op) == "packed" ? 1e-3f : 0.0f;
    // v[0] is (-1,-1,4), v[6] is (1,1,6) and v[2] is (1,1,4), so the vertex order of the source
    // cube has to survive.
    EXPECT_NEAR(o.v[0][0], -1, tol);
    EXPECT_NEAR(o.v[6][2], 6, tol);
    EXPECT_NEAR(o.v[2][1], 1, tol);
  }
  const fs::path out = dir / "smooth.obj";
  ASSERT_EQ(Druxtool("mesh " + (dir / "scene.drux").string() + " --op smooth -o " + out.string()),
            0);
  const Obj s = ReadObj(out);
  // Div 2 of the 12 triangles must give 192 faces (12 × 16), and with 3 corners each that is 576
  // normals.
  EXPECT_EQ(s.faces, 192u);
  // Smoothed corners average faces that disagree; written, every normal has unit length
  // (before: down to 0.65).
  ASSERT_EQ(s.normalLengths.size(), 576u);
  for (float length : s.normalLengths) EXPECT_NEAR(length, 1.0f, 1e-5f);
  for (const auto& p : s.v) {
    // Smoothing pulls every point strictly inside the cube's x range and beyond its near face at z
    // = 4.
    EXPECT_LT(std::abs(p[0]), 1.0f);  // smoothed inside the cube
    EXPECT_GT(p[2], 4.0f);
  }
  // Errors are reported, not crashed on; nothing to write is an error, not an empty OBJ.
  const std::string scene = (dir / "scene.drux").string();
  const struct {
    std::string args;
    std::string error;
  } errors[] = {
      {" --op nothing", "druxtool mesh: no operator 'nothing' in " + scene + "\n"},
      {" --op lonely -o " + (dir / "lonely.obj").string(),
       "druxtool mesh: operator 'lonely' (#4, class \"Subdiv\", outputs objects) produced no "
       "meshes (are its inputs missing or empty?)\n"},
      {" --op noise",
       "druxtool mesh: operator 'noise' (#5, class \"Perlin\", outputs bitmap) does not output "
       "objects; `druxtool render` writes it\n"},
      {" --op full -o " + (dir / "no/such/dir.obj").string(),
       "druxtool mesh: cannot write '" + (dir / "no/such/dir.obj").string() +
           "': No such file or directory\n"},
  };
  for (const auto& e : errors) {
    // Each failure must exit with 1 and stderr must match the text exactly, including the scene
    // path.
    EXPECT_EQ(Druxtool("mesh " + scene + e.args), 1) << e.args;
    EXPECT_EQ(LastError(), e.error);
  }
  // The failed export of lonely must not leave even an empty file behind.
  EXPECT_FALSE(fs::exists(dir / "lonely.obj"));
  // The face names vertices 2 and 3, but only one vertex exists, so pack has to fail.
  std::ofstream(dir / "bad.obj") << "v 0 0 0\nf 1 2 3\n";
  std::ofstream(dir / "bad.json")
      << R"({"operators": [{"name": "m", "class": "Load F3D", "string": {"file": "bad.obj", "convert": "obj-full"}}]})";
  EXPECT_NE(Druxtool("pack " + (dir / "bad.json").string() + " -o " + (dir / "bad.drux").string()),
            0);
  // Removes the folder of this process, including stderr.txt.
  fs::remove_all(WorkDir());
}

}  // namespace
