// gles_doc_test - docs/gles.md as written: its shell examples run in a folder with the showcase
// (druxplay and druxtool on the PATH) and print what the page shows, the line a driver without
// OpenGL ES 3 gives is the page's, the board's command line plays with its paths pointed here, and
// the cross-building steps, which need a cross toolchain or a board and are not run, name the
// toolchain file, build options, targets, build outputs and packages this checkout has.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/png_file.h"
#include "common/markdown.h"
#include "common/run_tool.h"
#include "common/scratch.h"

namespace drux::test {
namespace {

namespace fs = std::filesystem;

std::vector<KBlock> Blocks(const std::string& kind) {
  std::vector<KBlock> blocks = FencedBlocks(ReadText(fs::path(DRUX_SOURCE_DIR) / "docs/gles.md"));
  std::erase_if(blocks, [&](const KBlock& b) { return b.kind != kind; });
  return blocks;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

class GlesDoc : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("drux-gles-doc-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* file : {"showcase.drux", "showcase.wav"})
      fs::copy_file(fs::path(DRUX_BINARY_DIR) / "examples" / file, dir / file);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A shell block as a script of its own, in the scratch folder, with our programs on the PATH.
  ToolResult Run(const std::string& text, const std::string& env = "") {
    static int n = 0;
    const fs::path script = dir / ("block" + std::to_string(n++) + ".sh");
    std::ofstream(script) << text;
    const std::string path =
        fs::path(DRUXPLAY).parent_path().string() + ":" + fs::path(DRUXTOOL).parent_path().string();
    return RunTool("cd '" + dir.string() + "' && " + env + " PATH='" + path + "':\"$PATH\" sh -e",
                   "'" + script.string() + "'");
  }

  fs::path dir;
};

// The two ways of asking for ES play the showcase alike: the same frame, and not an empty one.
// On a driver without ES 3 the option's line is the page's (the reason in parentheses is the
// driver's own; Mesa's here).
TEST_F(GlesDoc, RunningItAsWrittenAndWithoutAnEs3Driver) {
  const std::vector<KBlock> sh = Blocks("sh"), text = Blocks("text");
  ASSERT_EQ(sh.size(), 3u);
  ASSERT_GE(text.size(), 1u);
  const ToolResult ran = Run(sh[0].text);
  ASSERT_EQ(ran.status, 0) << sh[0].text << ran.output;
  KImage option, env;
  ASSERT_TRUE(ReadPng((dir / "es00029.png").string(), option));
  ASSERT_TRUE(ReadPng((dir / "env00029.png").string(), env));
  EXPECT_EQ(option.width, 640);
  EXPECT_EQ(option.rgba, env.rgba);
  std::set<uint32_t> colours;
  for (size_t i = 0; i < option.rgba.size(); i += 4)
    colours.insert(option.rgba[i] | option.rgba[i + 1] << 8 | option.rgba[i + 2] << 16);
  EXPECT_GT(colours.size(), 1000u);

  const std::string first = Lines(sh[0].text)[0];
  const ToolResult refused = Run(first + "\n", "MESA_GLES_VERSION_OVERRIDE=2.0");
  EXPECT_EQ(refused.status, 1);
  const std::string shown = Lines(text[0].text)[0];
  ASSERT_TRUE(shown.starts_with("druxplay: --gles needs ")) << shown;
  EXPECT_EQ(refused.output.substr(0, refused.output.find(" (")), shown.substr(0, shown.find(" (")))
      << refused.output;
  EXPECT_EQ(std::count(refused.output.begin(), refused.output.end(), '\n'), 1) << refused.output;
}

// The project whose shader has no ES form, packed and played: the one line the page shows.
TEST_F(GlesDoc, UntranslatableShaderExamplePrintsTheLineShown) {
  const std::vector<KBlock> sh = Blocks("sh"), text = Blocks("text"), json = Blocks("json");
  ASSERT_EQ(json.size(), 1u);
  ASSERT_GE(text.size(), 2u);
  std::ofstream(dir / "stripes.json") << json[0].text;
  const ToolResult ran = Run(sh[1].text);
  ASSERT_EQ(ran.status, 0) << sh[1].text << ran.output;
  EXPECT_EQ(ran.output, text[1].text);
}

// The board's command line plays the copied presentation from the board's folders, here the
// build's player and the scratch folder. It asks for fullscreen on a display, which a test run
// has not: it runs offscreen instead, for a few frames.
TEST_F(GlesDoc, BoardCommandLinePlays) {
  std::string board = Blocks("sh")[2].text;
  ASSERT_NE(board.find(" --gles "), std::string::npos) << board;
  board = ReplaceAll(board, "/opt/drux/bin/druxplay", DRUXPLAY);
  board = ReplaceAll(board, "/srv/kiosk", dir.string());
  ASSERT_NE(board.find(" -f "), std::string::npos) << board;
  board = ReplaceAll(board, " -f ", " --offscreen ");
  board.insert(board.rfind('\n'), " --frames 3");
  const ToolResult ran = Run(board);
  EXPECT_EQ(ran.status, 0) << board << ran.output;
}

// Not run (they need the cross toolchain or a board): the steps name what this checkout has.
TEST_F(GlesDoc, CrossBuildStepsNameWhatTheCheckoutHas) {
  const std::vector<KBlock> text = Blocks("text");
  ASSERT_EQ(text.size(), 5u);
  const fs::path source = DRUX_SOURCE_DIR, build = DRUX_BINARY_DIR;

  // Packages: each arm64 library is one the native build lists too.
  std::set<std::string> native;
  for (const std::string& line : Lines(ReadText(source / "scripts/deps.txt"))) native.insert(line);
  const std::string install = Lines(text[2].text).back();
  ASSERT_TRUE(install.starts_with("sudo apt-get install crossbuild-essential-arm64 ")) << install;
  int libraries = 0;
  for (const std::string& w : Words(install)) {
    if (!w.ends_with(":arm64")) continue;
    const std::string name = w.substr(0, w.size() - 6);
    if (name == "pkgconf") continue;
    EXPECT_TRUE(native.count(name)) << name << " is not in scripts/deps.txt";
    ++libraries;
  }
  EXPECT_GE(libraries, 10);

  // Configure and build: the toolchain file is there and is read by cmake; the options are the
  // project's; the targets are programs of ours.
  const std::vector<std::string> configure = Words(Lines(text[3].text)[0]);
  const std::string cmakeLists = ReadText(source / "CMakeLists.txt");
  int options = 0;
  for (const std::string& w : configure) {
    if (w.starts_with("-DCMAKE_TOOLCHAIN_FILE=")) {
      const fs::path file = source / w.substr(w.find('=') + 1);
      ASSERT_TRUE(fs::exists(file)) << w;
      const fs::path probe = dir / "probe.cmake";
      std::ofstream(probe) << "include(\"" << file.string() << "\")\n"
                           << "message(\"${CMAKE_SYSTEM_PROCESSOR} ${CMAKE_CXX_COMPILER}\")\n";
      const ToolResult read = RunTool(CMAKE_COMMAND, "-P '" + probe.string() + "'");
      EXPECT_EQ(read.status, 0) << read.output;
      EXPECT_NE(read.output.find("aarch64 aarch64-linux-gnu-g++\n"), std::string::npos)
          << read.output;
    } else if (w.starts_with("-DDRUX_")) {
      const std::string name = w.substr(2, w.find('=') - 2);
      EXPECT_NE(cmakeLists.find("option(" + name + " "), std::string::npos) << w;
      ++options;
    }
  }
  EXPECT_EQ(options, 3);
  const std::vector<std::string> targets = Words(Lines(text[3].text)[1]);
  ASSERT_EQ(targets.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(targets.begin() + 4, targets.end()),
            (std::vector<std::string>{"druxplay", "druxmsg"}));

  // Copying: the board's programs lie where the native build puts them, the presentation too.
  for (const std::string& line : Lines(text[4].text)) {
    const std::vector<std::string> w = Words(line);
    ASSERT_EQ(w.front(), "scp") << line;
    for (size_t i = 1; i + 1 < w.size(); ++i) {
      std::string path = w[i];
      if (path.starts_with("build-arm64/"))
        path = path.substr(std::string("build-arm64/").size());
      else if (path.starts_with("build/"))
        path = path.substr(std::string("build/").size());
      EXPECT_TRUE(fs::exists(build / path)) << w[i];
    }
  }
}

}  // namespace
}  // namespace drux::test
