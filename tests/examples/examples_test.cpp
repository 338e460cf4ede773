// examples_test - the starter of `druxtool new` and the example presentations, as a user meets
// them: written, packed, played offscreen with --log (no script error, a picture that is not
// empty and that moves), and answering taps sent through the real druxmsg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bitmap/png_file.h"
#include "common/run_tool.h"
#include "common/scratch.h"
#include "script_e2e/process.h"

namespace drux {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kExamples = fs::path(DRUX_BINARY_DIR) / "examples";

class Examples : public test::KScratchTest {
 protected:
  // Plays `project` from `workdir` for `frames` frames and keeps two of them; the run must end
  // well and log no script error.
  void Play(const fs::path& project, const fs::path& workdir, int frames, int first, int second) {
    const std::string command =
        "cd '" + workdir.string() + "' && '" DRUXPLAY "' -d '" + project.string() +
        "' -p 1 -w 320 -h 180 --offscreen --fixed-fps 30 --log --frames " + std::to_string(frames) +
        " --screenshot '" + (dir / "f%d.png").string() + "' --screenshot-frames " +
        std::to_string(first) + "," + std::to_string(second);
    const test::ToolResult run = test::RunTool("sh", "-c \"" + command + "\"");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("LUA SCRIPT ERROR"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ALSA"), std::string::npos) << run.output;
    ASSERT_TRUE(ReadPng((dir / ("f" + std::to_string(first) + ".png")).string(), a_));
    ASSERT_TRUE(ReadPng((dir / ("f" + std::to_string(second) + ".png")).string(), b_));
  }

  // Shares of the picture: pixels away from the background of the corner, and pixels that
  // changed between the two frames.
  double Drawn(const KImage& image) const {
    const uint8_t* bg = image.Pixel(0, 0);
    size_t n = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* p = image.Pixel(x, y);
        n += std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 30;
      }
    return static_cast<double>(n) / (image.width * image.height);
  }
  double Changed() const {
    size_t n = 0;
    for (size_t i = 0; i < a_.rgba.size(); i += 4)
      n += std::abs(a_.rgba[i] - b_.rgba[i]) + std::abs(a_.rgba[i + 1] - b_.rgba[i + 1]) +
               std::abs(a_.rgba[i + 2] - b_.rgba[i + 2]) >
           30;
    return static_cast<double>(n) / (a_.rgba.size() / 4);
  }

  // Runs `session` (druxmsg commands) against the player on `project`; druxmsg's exit status.
  int Session(const fs::path& project, const fs::path& workdir, const std::string& session) {
    std::ofstream(dir / "session.txt") << session << "quit\n";
    KChildProcess server({DRUXMSG, "-p", "0", "-s", (dir / "session.txt").string()});
    EXPECT_TRUE(server.Started());
    const auto banner = server.ReadLine(10s);
    EXPECT_TRUE(banner.has_value());
    if (!banner) return -1;
    const std::string port = banner->substr(banner->rfind(':') + 1);
    fs::current_path(workdir);
    KChildProcess player({DRUXPLAY, "-d", project.string(), "-w", "320", "-h", "180", "--offscreen",
                          "--fixed-fps", "30", "--frames", "100000", "-p", port});
    fs::current_path(fs::temp_directory_path());
    EXPECT_TRUE(player.Started());
    const auto status = server.Wait(120s);
    EXPECT_TRUE(status.has_value()) << server.Output();
    return status.value_or(-1);
  }

  KImage a_, b_;
};

const std::string kTouch = "send DEST[0201]SRC[0903]MSG[REQ_TOUCH_ACTION]PARAM[MODE[TAP]";

TEST_F(Examples, TheStarterIsWrittenOncePlaysAndAnswersATap) {
  const fs::path starter = dir / "first";
  test::ToolResult made = test::RunTool(DRUXTOOL, "new " + starter.string());
  ASSERT_EQ(made.status, 0) << made.output;
  EXPECT_NE(made.output.find("druxtool pack " + (starter / "presentation.json").string()),
            std::string::npos)
      << made.output;
  // A second time writes nothing: what is there may be the user's work by now.
  std::ofstream(starter / "presentation" / "start.lua", std::ios::app) << "-- mine\n";
  made = test::RunTool(DRUXTOOL, "new " + starter.string());
  EXPECT_EQ(made.status, 1);
  EXPECT_EQ(made.output, "druxtool new: '" + (starter / "presentation.json").string() +
                             "' exists; nothing was written (give a new or an empty folder)\n");
  std::ifstream mine(starter / "presentation" / "start.lua");
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(mine), {}).find("-- mine"),
            std::string::npos);

  const test::ToolResult pack =
      test::RunTool(DRUXTOOL, "pack " + (starter / "presentation.json").string());
  ASSERT_EQ(pack.status, 0) << pack.output;
  EXPECT_EQ(pack.output, "");  // not even a warning
  Play(starter / "presentation.drux", starter, 61, 0, 60);
  EXPECT_GT(Drawn(a_), 0.03);   // title, menu and ring
  EXPECT_GT(Changed(), 0.005);  // the ring turns
  // A release on the third row (Rose) chooses it.
  EXPECT_EQ(Session(starter / "presentation.drux", starter,
                    "expect MSG[HELLO]PARAM[PROJECT[starter]] 60000\n" + kTouch +
                        "F0[1]F0X[900]F0Y[2150]]\n" + kTouch + "F0[0]F0X[900]F0Y[2150]]\n" +
                        "expect MSG[SELECTED]PARAM[ROW[2]] 20000\n"),
            0);
}

// Each example presentation plays from the folder its media were written to, without a script
// error, draws a picture and moves it.
TEST_F(Examples, EachExamplePlaysAndMoves) {
  const struct {
    const char* project;
    double drawn;  // the least share of the picture away from the background
  } cases[] = {{"cluster.drux", 0.05}, {"turntable.drux", 0.3}, {"visualiser.drux", 0.02}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.project);
    // Frames 1 s and 2.67 s in: on the fixed step the music follows the frames, and two frames
    // a whole number of beats (0.5 s) apart would catch the visualiser's bars alike.
    Play(kExamples / c.project, kExamples, 81, 30, 80);
    EXPECT_GT(Drawn(a_), c.drawn);
    EXPECT_GT(Changed(), 0.002);
  }
}

// The cluster's touch bar: a tap on SPORT changes the mode, and the cluster says so.
TEST_F(Examples, TheClusterAnswersATapOnItsTouchBar) {
  EXPECT_EQ(Session(kExamples / "cluster.drux", kExamples,
                    "expect MSG[HELLO]PARAM[PROJECT[cluster]] 60000\n" + kTouch +
                        "F0[1]F0X[2700]F0Y[2970]]\n" + kTouch + "F0[0]F0X[2700]F0Y[2970]]\n" +
                        "expect MSG[MODE]PARAM[NAME[SPORT]] 20000\n" + kTouch +
                        "F0[0]F0X[1400]F0Y[2970]]\n" + "expect NAME[ECO] 20000\n"),
            0);
}

}  // namespace
}  // namespace drux
