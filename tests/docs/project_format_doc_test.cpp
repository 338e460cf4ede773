// project_format_doc_test - the JSON examples of docs/project-format.md and the README, packed
// by the real druxtool and played by the real druxplay: the worked example shows the lit,
// growing cube it describes, a looping "channels" entry repeats its track, and the README's
// hello.json turns its cube without a script error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bitmap/png_file.h"
#include "common/run_tool.h"
#include "common/scratch.h"

namespace drux {
namespace {

namespace fs = std::filesystem;

class ProjectFormatDoc : public test::KScratchTest {
 protected:
  std::string At(const std::string& name) const { return (dir / name).string(); }

  // Packs `json`, plays it offscreen at 30 frames per second and keeps the listed frames.
  void PackAndPlay(const std::string& json, const std::string& frames) {
    std::ofstream(At("p.json")) << json;
    const test::ToolResult pack = test::RunTool(DRUXTOOL, "pack " + At("p.json"));
    ASSERT_EQ(pack.status, 0) << pack.output;
    const test::ToolResult play =
        test::RunTool(DRUXPLAY, "-d " + At("p.drux") +
                                    " -p 1 --offscreen -w 320 -h 180 --fixed-fps 30 --log "
                                    "--screenshot " +
                                    At("f%d.png") + " --screenshot-frames " + frames);
    ASSERT_EQ(play.status, 0) << play.output;
    EXPECT_EQ(play.output.find("LUA SCRIPT ERROR"), std::string::npos) << play.output;
  }
  KImage Frame(int n) {
    KImage image;
    std::string error;
    EXPECT_TRUE(ReadPng(At("f" + std::to_string(n) + ".png"), image, &error)) << error;
    return image;
  }
};

std::string Section(const std::string& doc, const std::string& heading) {
  const size_t at = doc.find(heading);
  const size_t begin = doc.find("```json\n", at) + 8;
  return doc.substr(begin, doc.find("```", begin) - begin);
}

// Pixels that are not the background colour.
int Covered(const KImage& image, uint32_t background) {
  int n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.Pixel(x, y);
      const uint32_t rgb = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      n += rgb != background ? 1 : 0;
    }
  return n;
}

TEST_F(ProjectFormatDoc, WorkedExampleShowsALitCubeThatGrows) {
  std::ifstream in(std::string(DRUX_SOURCE_DIR) + "/docs/project-format.md");
  std::stringstream doc;
  doc << in.rdbuf();
  PackAndPlay(Section(doc.str(), "## Worked example"), "0,45,90,120");
  const KImage start = Frame(0), middle = Frame(45), end = Frame(90), later = Frame(120);
  // The dark blue background in the corner; a lit cube in the middle, neither black nor
  // background.
  const uint8_t* corner = start.Pixel(2, 2);
  EXPECT_EQ((uint32_t{corner[0]} << 16) | (uint32_t{corner[1]} << 8) | corner[2], 0x203040u);
  const uint8_t* centre = start.Pixel(160, 90);
  EXPECT_GT(centre[0] + centre[1] + centre[2], 3 * 40);
  const int a = Covered(start, 0x203040), b = Covered(middle, 0x203040), c = Covered(end, 0x203040),
            d = Covered(later, 0x203040);
  // Half the field of view shows about four times the area; it grows on the way and stays.
  EXPECT_GT(b, a);
  EXPECT_GT(c, 3 * a);
  EXPECT_EQ(c, d);
}

// A camera's background colour keyframed from black to white over 1 s, on a channel that
// loops every second: frame 15 is grey, frame 30 black again.
TEST_F(ProjectFormatDoc, ALoopingChannelRepeatsItsTrack) {
  PackAndPlay(R"({"operators": [
      {"name": "scene", "class": "Scene"},
      {"name": "camera", "class": "Camera", "inputs": ["scene"], "channel": 1,
       "tracks": {"Color": {"kind": "colour", "keys": [[0, "0xFF000000"], [30, "0xFFFFFFFF"]]}}}],
    "channels": {"1": {"loop": 1}},
    "main": "camera"})",
              "0,15,30,45");
  const int expected[] = {0, 127, 0, 127};
  const int frames[] = {0, 15, 30, 45};
  for (int i = 0; i < 4; ++i) {
    const KImage image = Frame(frames[i]);
    EXPECT_NEAR(image.Pixel(10, 10)[0], expected[i], 2) << "frame " << frames[i];
  }
}

TEST_F(ProjectFormatDoc, ReadmesHelloTurnsItsCubeWithoutAScriptError) {
  std::ifstream in(std::string(DRUX_SOURCE_DIR) + "/README.md");
  std::stringstream doc;
  doc << in.rdbuf();
  PackAndPlay(Section(doc.str(), "`hello.json`"), "0,30");
  const KImage start = Frame(0), later = Frame(30);
  const int a = Covered(start, 0x203040), b = Covered(later, 0x203040);
  EXPECT_GT(a, 320 * 180 / 20);       // a cube, not an empty frame
  EXPECT_NE(start.rgba, later.rgba);  // that turns
  EXPECT_GT(b, 320 * 180 / 20);
}

}  // namespace
}  // namespace drux
