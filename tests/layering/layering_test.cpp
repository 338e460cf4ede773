// layering_test - the floors of src/, checked on the includes of every file under it.
//
// From the bottom: foundation -> engine -> platform -> gl -> script, bitmap -> render/core -> mesh
// -> render -> text -> operators -> app. A folder includes its own headers and those of floors
// below it, never of a floor above, nor of another folder on its own floor (script and bitmap).
// Nothing outside app/ includes app/. Only platform/ includes SDL, EGL, FreeType, fontconfig,
// FFmpeg, sndfile or socket headers, and only gl/ the GL headers: above it GL is reached through
// gl/gl.h, whose calls the OpenGL ES back end hears. Every folder with sources is one library: it
// has its own CMakeLists.txt, and the top CMakeLists.txt adds it. A failure names the file, the
// line and the include.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace drux {
namespace {

namespace fs = std::filesystem;

struct KFloor {
  std::string_view folder;
  int level;
};

// Folders on one level share a floor.
constexpr KFloor kFloors[] = {
    {"foundation", 0}, {"engine", 1}, {"platform", 2},    {"gl", 3},
    {"script", 4},     {"bitmap", 4}, {"render/core", 5}, {"mesh", 6},
    {"render", 7},     {"text", 8},   {"operators", 9},   {"app", 10},
};

// Headers of the libraries behind the platform seam (by how their include names begin).
constexpr std::string_view kPlatformHeaders[] = {
    "SDL",         "EGL/",       "ft2build.h",  "freetype/",      "fontconfig/", "libavformat/",
    "libavcodec/", "libavutil/", "libswscale/", "libswresample/", "sndfile",     "sys/socket.h",
    "sys/un.h",    "netinet/",   "arpa/",       "netdb.h",
};

fs::path SourceRoot() {
  return fs::path(DRUX_SOURCE_DIR) / "src";
}

// The floor a path under src/ (with '/' separators) lies on: its longest floor folder.
const KFloor* FloorOf(std::string_view path) {
  const KFloor* best = nullptr;
  for (const KFloor& f : kFloors) {
    if (path.size() > f.folder.size() && path.starts_with(f.folder) &&
        path[f.folder.size()] == '/' && (best == nullptr || f.folder.size() > best->folder.size()))
      best = &f;
  }
  return best;
}

// What one include line of `file` (a path under src/) breaks; empty when it keeps the floors.
std::vector<std::string> IncludeViolations(std::string_view file, int line, std::string_view text) {
  std::vector<std::string> out;
  const std::string where = "src/" + std::string(file) + ":" + std::to_string(line) + " ";
  const KFloor* own = FloorOf(file);
  if (own == nullptr) return {where + "lies in no floor's folder"};
  std::string_view rest = text.substr(text.find("include") + 7);
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  if (rest.empty()) return {where + "has an include with no name"};
  const char open = rest.front();
  const char close = open == '"' ? '"' : (open == '<' ? '>' : '\0');
  const size_t end = close != '\0' ? rest.find(close, 1) : rest.find_first_of(" \t/");
  const std::string name(close != '\0' ? rest.substr(1, end == std::string_view::npos ? 0 : end - 1)
                                       : rest.substr(0, end));
  const std::string shown = close != '\0' ? std::string(1, open) + name + close : name;
  const std::string head = where + "includes " + shown + ": ";

  if (close != '"') {
    // Angle brackets, or a computed name (FreeType's FT_*_H macros).
    const bool platformOnly =
        close == '\0' ? name.starts_with("FT_")
                      : std::any_of(std::begin(kPlatformHeaders), std::end(kPlatformHeaders),
                                    [&](std::string_view p) { return name.starts_with(p); });
    if (platformOnly && own->folder != "platform")
      out.push_back(head +
                    "only platform/ includes the headers of SDL, EGL, FreeType, "
                    "fontconfig, FFmpeg, sndfile and sockets");
    if (name.starts_with("GL/") && own->folder != "gl")
      out.push_back(head +
                    "GL is included as \"gl/gl.h\" above gl/ (the ES back end hears only that)");
    return out;
  }
  if (!fs::is_regular_file(SourceRoot() / name)) {
    out.push_back(head + "no such file under src/ (includes are written from src/)");
    return out;
  }
  const KFloor* target = FloorOf(name);
  if (target == nullptr) {
    out.push_back(head + "it lies in no floor's folder");
  } else if (target->folder == own->folder) {
    return out;
  } else if (target->folder == "app") {
    out.push_back(head + "nothing outside app/ includes app/");
  } else if (target->level > own->level) {
    out.push_back(head + std::string(target->folder) + "/ is on a floor above " +
                  std::string(own->folder) + "/");
  } else if (target->level == own->level) {
    out.push_back(head + std::string(target->folder) + "/ and " + std::string(own->folder) +
                  "/ share a floor and do not include each other");
  }
  return out;
}

bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".cpp" || ext == ".c" || ext == ".h" || ext == ".hpp";
}

std::string Relative(const fs::path& p) {
  return fs::relative(p, SourceRoot()).generic_string();
}

std::vector<fs::path> SourceFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(SourceRoot()))
    if (e.is_regular_file() && IsSource(e.path())) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// The folders the top CMakeLists.txt adds as subsystems.
std::set<std::string> CMakeSubsystems() {
  std::ifstream in(fs::path(DRUX_SOURCE_DIR) / "CMakeLists.txt");
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  const size_t start = s.find("set(DRUX_SUBSYSTEMS");
  std::set<std::string> names;
  if (start == std::string::npos) return names;
  std::istringstream list(s.substr(start + 19, s.find(')', start) - start - 19));
  for (std::string word; list >> word;) names.insert(word);
  return names;
}

// [SECTION] The checker itself

TEST(Layering, TheCheckerFindsEachKindOfBreach) {
  struct KCase {
    const char* file;
    const char* line;
    const char* says;  // a piece of the message; null when the include is allowed
  } cases[] = {
      {"mesh/draw.cpp", "#include \"render/scene.h\"", "render/ is on a floor above mesh/"},
      {"render/core/material.cpp", "#include \"render/scene.h\"", "above render/core/"},
      {"bitmap/bitmap.cpp", "#include \"script/log.h\"", "share a floor"},
      {"text/particles.cpp", "#  include \"app/profile.h\"", "nothing outside app/"},
      {"render/scene.cpp", "#include <SDL.h>", "only platform/"},
      {"gl/state.cpp", "#include FT_FREETYPE_H", "only platform/"},
      {"script/socket_user.cpp", "#include <sys/socket.h>  // why", "only platform/"},
      {"gl/state.cpp", "#include \"state.h\"", "no such file under src/"},
      {"render/scene.cpp", "#include \"render/core/material.h\"", nullptr},
      {"render/scene.cpp", "#include \"foundation/math.h\"", nullptr},
      {"platform/sdl_window.cpp", "#include <SDL.h>", nullptr},
      {"app/main.cpp", "#include \"app/profile.h\"", nullptr},
      {"mesh/draw.cpp", "#include <GL/gl.h>", "GL is included as \"gl/gl.h\" above gl/"},
      {"text/font3d.cpp", "#include <GL/glu.h>", "GL is included as \"gl/gl.h\" above gl/"},
      {"gl/gizmos.cpp", "#include <GL/glu.h>", nullptr},
      {"mesh/draw.cpp", "#include \"gl/gl.h\"", nullptr},
  };
  for (const KCase& c : cases) {
    const std::vector<std::string> v = IncludeViolations(c.file, 7, c.line);
    if (c.says == nullptr) {
      EXPECT_TRUE(v.empty()) << c.file << " " << c.line << ":\n" << Joined(v);
      continue;
    }
    ASSERT_EQ(v.size(), 1u) << c.file << " " << c.line;
    EXPECT_NE(v[0].find(c.says), std::string::npos) << v[0];
    EXPECT_EQ(v[0].rfind("src/" + std::string(c.file) + ":7 includes ", 0), 0u) << v[0];
  }
}

// [SECTION] The tree

TEST(Layering, EveryIncludeUnderSrcKeepsTheFloors) {
  std::vector<std::string> breaches;
  int includes = 0;
  for (const fs::path& file : SourceFiles()) {
    std::ifstream in(file);
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      const size_t hash = text.find_first_not_of(" \t");
      if (hash == std::string::npos || text[hash] != '#') continue;
      const size_t word = text.find_first_not_of(" \t", hash + 1);
      if (word == std::string::npos || text.compare(word, 7, "include") != 0) continue;
      ++includes;
      for (std::string& b : IncludeViolations(Relative(file), line, text)) breaches.push_back(b);
    }
  }
  EXPECT_GT(includes, 1000);  // the walk did read the tree
  EXPECT_TRUE(breaches.empty()) << Joined(breaches);
}

TEST(Layering, EveryFolderWithSourcesIsOneLibraryOnAFloor) {
  std::set<std::string> folders;
  for (const fs::path& file : SourceFiles()) folders.insert(Relative(file.parent_path()));
  const std::set<std::string> subsystems = CMakeSubsystems();
  std::vector<std::string> problems;
  for (const std::string& folder : folders) {
    const auto on = std::find_if(std::begin(kFloors), std::end(kFloors),
                                 [&](const KFloor& f) { return f.folder == folder; });
    if (on == std::end(kFloors))
      problems.push_back("src/" + folder + "/ has sources but is on no floor");
    if (!fs::is_regular_file(SourceRoot() / folder / "CMakeLists.txt"))
      problems.push_back("src/" + folder + "/ has sources but no CMakeLists.txt of its own");
    if (!subsystems.contains(folder))
      problems.push_back("src/" + folder + "/ is not in DRUX_SUBSYSTEMS of the top CMakeLists.txt");
  }
  for (const KFloor& f : kFloors)
    if (!folders.contains(std::string(f.folder)))
      problems.push_back("the floor of src/" + std::string(f.folder) + "/ has no sources");
  EXPECT_FALSE(folders.empty());
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

}  // namespace
}  // namespace drux
