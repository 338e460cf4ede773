// showcase_test - the bundled showcase end to end, through the real druxplay, druxtool and druxmsg.
//
// Goldens (tests/golden/showcase/): frames 0, 30, 50, 60 and 90 of a 640 x 360 run on the fixed
// step with menu.events (a tap on a row, a drag that scrolls), played in a folder that holds the
// showcase's music, so the music-driven parts (the blob's pulse, the glow) are in them. druxtool
// compare checks them, as a team would check its own presentation (docs/testing.md);
// UPDATE_GOLDENS=1 rewrites them. Two runs give the same bytes, whatever the thread count, and a
// window (under Xvfb) shows the same frames.
// Menu: druxmsg plays the touch service and a client that pings; the showcase's scripts answer
// with PONG, SELECTED and STATS messages, which druxmsg's expect commands wait for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/frame_path.h"
#include "bitmap/png_file.h"
#include "common/run_tool.h"
#include "golden/golden.h"
#include "script_e2e/process.h"

namespace drux {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kExamples = std::string(DRUX_BINARY_DIR) + "/examples";
const std::string kProject = kExamples + "/showcase.drux";
const fs::path kGoldens = fs::path(DRUX_SOURCE_DIR) / "tests" / "golden" / "showcase";
const std::string kEvents = std::string(DRUX_SOURCE_DIR) + "/tests/showcase/menu.events";
constexpr int kGoldenFrames[] = {0, 30, 50, 60, 90};

fs::path FreshFolder(const std::string& what) {
  const fs::path dir =
      fs::temp_directory_path() / ("drux-showcase-" + what + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The share of pixels whose colour differs between two frames by more than 24 in a channel.
double ChangedShare(const KImage& a, const KImage& b) {
  size_t changed = 0;
  const size_t pixels = static_cast<size_t>(a.width) * a.height;
  for (size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c])) > 24) {
        ++changed;
        break;
      }
    }
  }
  return static_cast<double>(changed) / pixels;
}

// Plays the showcase with the menu events from `dir` (with the music beside it, or not) and
// writes every frame there as fNNNNN.png; `env` goes before the command (VAR=value ...).
test::ToolResult PlayWithEvents(const fs::path& dir, int frames, bool music,
                                const std::string& extra = "", const std::string& env = "") {
  if (music) fs::copy_file(kExamples + "/showcase.wav", dir / "showcase.wav");
  return test::RunTool("cd '" + dir.string() + "' && " + env + " '" DRUXPLAY_PATH "'",
                       "-d '" + kProject + "' -w 640 -h 360 --offscreen --no-vsync --fixed-fps 30" +
                           " --frames " + std::to_string(frames) + " --events '" + kEvents +
                           "' --screenshot f%05d.png " + extra);
}

test::ToolResult Compare(const std::string& arguments) {
  return test::RunTool(DRUXTOOL_PATH, "compare " + arguments);
}

// Copies the golden frames of a run into `actual` (and, with UPDATE_GOLDENS=1, over the goldens)
// and reads them into `shots`.
void TakeGoldenFrames(const fs::path& run, const fs::path& actual, std::vector<KImage>& shots) {
  fs::create_directories(actual);
  for (int frame : kGoldenFrames) {
    const std::string name = FramePath("f%05d.png", frame);
    fs::copy_file(run / name, actual / name);
    ASSERT_TRUE(ReadPng((actual / name).string(), shots.emplace_back())) << name;
    if (golden::UpdatingGoldens()) {
      fs::create_directories(kGoldens);
      fs::copy_file(actual / name, kGoldens / name, fs::copy_options::overwrite_existing);
    }
  }
}

// The mean of |a - b| over the colour channels of every pixel, and the share of pixels with a
// channel more than `tolerance` apart.
void Difference(const KImage& a, const KImage& b, int tolerance, double& mean, double& share) {
  double sum = 0;
  size_t beyond = 0;
  const size_t pixels = static_cast<size_t>(a.width) * a.height;
  for (size_t i = 0; i < pixels; ++i) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c]));
      sum += d;
      worst = std::max(worst, d);
    }
    if (worst > tolerance) ++beyond;
  }
  mean = sum / (3.0 * static_cast<double>(pixels));
  share = static_cast<double>(beyond) / static_cast<double>(pixels);
}

// The whole player through OpenGL ES 3 (generated programs for the fixed-function pipeline,
// translated shaders, display lists as buffers, stencil shadows, render targets, points, text)
// shows the frames of the default path: a mean difference far below one level and next to no
// pixel beyond the goldens' tolerance.
TEST(Showcase, UnderGlesTheFramesMatchTheDefaultPath) {
  const fs::path compat = FreshFolder("compat"), es = FreshFolder("es");
  const test::ToolResult a = PlayWithEvents(compat, 91, false, "", "DRUX_GLES=0");
  ASSERT_EQ(a.status, 0) << a.output;
  const test::ToolResult b = PlayWithEvents(es, 91, false, "--gles");
  ASSERT_EQ(b.status, 0) << b.output;
  for (int frame : kGoldenFrames) {
    const std::string name = FramePath("f%05d.png", frame);
    KImage x, y;
    ASSERT_TRUE(ReadPng((compat / name).string(), x)) << name;
    ASSERT_TRUE(ReadPng((es / name).string(), y)) << name;
    ASSERT_EQ(x.width, y.width);
    ASSERT_EQ(x.height, y.height);
    double mean = 0, share = 0;
    Difference(x, y, 8, mean, share);
    EXPECT_LT(mean, 0.02) << name;
    EXPECT_LT(share, 0.0005) << name;
  }
  fs::remove_all(compat);
  fs::remove_all(es);
}

// The same command twice gives the same bytes, frame for frame, however the work pool is split;
// the chosen frames match their goldens.
TEST(Showcase, FramesUnderEventsAreReproducibleAndMatchTheirGoldens) {
  const fs::path run = FreshFolder("run"), again = FreshFolder("again");
  const test::ToolResult played = PlayWithEvents(run, 91, true, "--threads 8");
  ASSERT_EQ(played.status, 0) << played.output;
  const test::ToolResult playedAgain = PlayWithEvents(again, 91, true, "--threads 1");
  ASSERT_EQ(playedAgain.status, 0) << playedAgain.output;
  const test::ToolResult same = Compare("'" + run.string() + "' '" + again.string() + "'");
  EXPECT_EQ(same.status, 0) << same.output;
  EXPECT_NE(same.output.find("91 of 91 frames match (tolerance 0)"), std::string::npos)
      << same.output;

  std::vector<KImage> shots;
  TakeGoldenFrames(run, run / "actual", shots);
  ASSERT_EQ(shots.size(), std::size(kGoldenFrames));
  const fs::path report = FreshFolder("report");
  const test::ToolResult compared =
      Compare("'" + kGoldens.string() + "' '" + (run / "actual").string() +
              "' --tolerance 8 --report '" + report.string() + "'");
  EXPECT_EQ(compared.status, 0) << compared.output << "(report in " << report << ")";
  EXPECT_NE(compared.output.find("5 of 5 frames match (tolerance 8)"), std::string::npos)
      << compared.output;
  // The scene moves from shot to shot (camera swing, turning objects, video, the tap's lamp
  // colour, the scrolling menu): no shot is a frozen or empty picture.
  for (size_t i = 1; i < shots.size(); ++i)
    EXPECT_GT(ChangedShare(shots[i - 1], shots[i]), 0.02) << kGoldenFrames[i];
  if (compared.status == 0) fs::remove_all(report);
  fs::remove_all(run);
  fs::remove_all(again);
}

// The goldens hold the music: without the music file the blob and the glow rest, and the frame
// differs from the golden that heard it.
TEST(Showcase, TheMusicDrivesTheGoldenFrames) {
  const fs::path quiet = FreshFolder("quiet");
  const test::ToolResult played = PlayWithEvents(quiet, 31, false);
  ASSERT_EQ(played.status, 0) << played.output;
  const test::ToolResult compared = Compare("'" + (kGoldens / "f00030.png").string() + "' '" +
                                            (quiet / "f00030.png").string() + "' --tolerance 8");
  EXPECT_EQ(compared.status, 3) << compared.output;
  fs::remove_all(quiet);
}

// In a window (an X server of its own, Xvfb) the run is the same: the pulled music also goes to
// the sound card's queue, the window's mouse is left out, and the frame matches its golden.
TEST(Showcase, AWindowShowsTheFramesOfTheGoldens) {
  if (!fs::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (package xvfb)";
  const fs::path dir = FreshFolder("window");
  fs::copy_file(kExamples + "/showcase.wav", dir / "showcase.wav");
  const test::ToolResult played = test::RunTool(
      "cd '" + dir.string() +
          "' && xvfb-run -a -s '-screen 0 800x600x24' env -u SDL_VIDEODRIVER '" DRUXPLAY_PATH "'",
      "-d '" + kProject + "' -w 640 -h 360 --no-vsync --frames 51 --events '" + kEvents +
          "' --screenshot f%05d.png");
  ASSERT_EQ(played.status, 0) << played.output;
  const test::ToolResult compared = Compare("'" + (kGoldens / "f00050.png").string() + "' '" +
                                            (dir / "f00050.png").string() + "' --tolerance 8");
  EXPECT_EQ(compared.status, 0) << compared.output;
  fs::remove_all(dir);
}

TEST(Showcase, MenuAnswersTouchesAndPingsFromTheMessageServer) {
  const fs::path dir = FreshFolder("menu");
  // Touch positions are in the 4096 x 4096 frame; the rows start at y 1080, 290 apart.
  const std::string tap = "send DEST[0201]SRC[0903]MSG[REQ_TOUCH_ACTION]PARAM[MODE[TAP]";
  const std::string drag = "send DEST[0201]SRC[0903]MSG[REQ_TOUCH_ACTION]PARAM[MODE[DRAG]";
  std::ofstream(dir / "session.txt")
      << "expect MSG[HELLO] 60000\n"
      << "send DEST[0201]SRC[0100]MSG[PING]PARAM[ID[7]]\n"
      << "expect MSG[PONG]PARAM[ID[7]] 20000\n"
      // A tap on the sixth visible row selects it.
      << tap << "F0[1]F0X[1000]F0Y[2675]]\n"
      << tap << "F0[0]F0X[1000]F0Y[2675]]\n"
      << "expect MSG[SELECTED]PARAM[ROW[5]NAME[Ember]] 20000\n"
      // Dragging three rows' height up scrolls by three rows; the release snaps.
      << drag << "F0[1]F0X[1000]F0Y[1500]SX[1000]SY[2370]]\n"
      << drag
      << "F0[0]F0X[1000]F0Y[1500]SX[1000]SY[2370]]\n"
      // The second visible row is now row 4; a tap outside the menu changes nothing.
      << tap << "F0[1]F0X[3500]F0Y[1515]]\n"
      << tap << "F0[0]F0X[3500]F0Y[1515]]\n"
      << tap << "F0[1]F0X[1000]F0Y[1515]]\n"
      << tap << "F0[0]F0X[1000]F0Y[1515]]\n"
      << "expect MSG[SELECTED]PARAM[ROW[4]NAME[Forest]] 20000\n"
      << "send DEST[0201]SRC[0100]MSG[STATS]PARAM[]\n"
      << "expect PINGS[1]TAPS[6]DRAGS[2] 20000\n"
      << "quit\n";
  KChildProcess server({DRUXMSG_PATH, "-p", "0", "-s", (dir / "session.txt").string()});
  ASSERT_TRUE(server.Started());
  const auto banner = server.ReadLine(10s);
  ASSERT_TRUE(banner.has_value());
  const std::string port = banner->substr(banner->rfind(':') + 1);
  KChildProcess player({DRUXPLAY_PATH, "-d", kProject, "-w", "320", "-h", "180", "--offscreen",
                        "--fixed-fps", "30", "--frames", "100000", "-p", port});
  ASSERT_TRUE(player.Started());
  const auto status = server.Wait(180s);
  ASSERT_TRUE(status.has_value()) << server.Output();
  EXPECT_EQ(*status, 0) << server.Output();
  fs::remove_all(dir);
}

// Broken traffic from the server: a message split over two writes arrives whole, binary bytes
// and a double quote reach the scripts as plain text, an overlong message is answered, an
// unterminated tail is completed by the next terminator, and the menu still answers afterwards.
TEST(Showcase, BrokenTrafficLeavesTheMenuAnswering) {
  const fs::path dir = FreshFolder("broken");
  std::ofstream(dir / "session.txt")
      << "expect MSG[HELLO] 60000\n"
      << "raw DEST[0201]SRC[0100]MSG[PI\n"
      << "wait 200\n"
      << "raw NG]PARAM[ID[1]]*\\x00\n"
      << "expect MSG[PONG]PARAM[ID[1]] 20000\n"
      << "raw \\x01\\x02\\xff\\x00garbage*\\x00\\x7f*\\x00\n"
      << "raw DEST[0201]SRC[0100]MSG[PING]PARAM[ID[\"quoted\"]]*\\x00\n"
      << "send DEST[0201]SRC[0100]MSG[PING]PARAM[ID[" << std::string(3000, 'x')
      << "]]\n"
      // An unterminated tail waits for its end, which may come much later: whatever
      // arrives before the next terminator belongs to the same message.
      << "raw DEST[0201]SRC[0100]MSG[PING]PARAM[ID[3]]unterminated\n"
      << "wait 300\n"
      << "raw more*\\x00\n"
      << "expect MSG[PONG]PARAM[ID[3]] 20000\n"
      << "send DEST[0201]SRC[0100]MSG[PING]PARAM[ID[2]]\n"
      << "expect MSG[PONG]PARAM[ID[2]] 20000\n"
      << "quit\n";
  KChildProcess server({DRUXMSG_PATH, "-p", "0", "-s", (dir / "session.txt").string()});
  ASSERT_TRUE(server.Started());
  const auto banner = server.ReadLine(10s);
  ASSERT_TRUE(banner.has_value());
  const std::string port = banner->substr(banner->rfind(':') + 1);
  KChildProcess player({DRUXPLAY_PATH, "-d", kProject, "-w", "320", "-h", "180", "--offscreen",
                        "--fixed-fps", "30", "--frames", "100000", "-p", port});
  ASSERT_TRUE(player.Started());
  const auto status = server.Wait(180s);
  ASSERT_TRUE(status.has_value()) << server.Output();
  EXPECT_EQ(*status, 0) << server.Output();
  // The player is still running: nothing it received ended it.
  EXPECT_FALSE(player.Wait(100ms).has_value());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace drux
