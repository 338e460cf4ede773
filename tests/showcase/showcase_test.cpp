// showcase_test - the bundled showcase end to end, through the real druxplay and druxmsg.
//
// Goldens: frames at 0, 1.5 and 3 seconds of the fixed step, 640 x 360. They are rendered in an
// empty working folder, so the music file is not found and the music-driven parameters rest at
// their quiet values: the audio device's clock is the one thing that is not on the fixed step.
// Menu: druxmsg plays the touch service and a client that pings; the showcase's scripts answer
// with PONG, SELECTED and STATS messages, which druxmsg's expect commands wait for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/frame_path.h"
#include "bitmap/png_file.h"
#include "common/refusing_port.h"
#include "golden/golden.h"
#include "script_e2e/process.h"

namespace drux {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProject = std::string(DRUX_BINARY_DIR) + "/examples/showcase.drux";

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

TEST(Showcase, FramesAtFixedTimesMatchTheirGoldens) {
  const fs::path dir = FreshFolder("golden");
  const std::string pattern = (dir / "f%05d.png").string();
  const std::string command = "cd '" + dir.string() + "' && '" DRUXPLAY_PATH "' -d '" + kProject +
                              "' -w 640 -h 360 --offscreen --no-vsync --fixed-fps 30 --frames 91" +
                              " -p " + std::to_string(test::RefusingPort()) + " --screenshot '" +
                              pattern + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const struct {
    int frame;
    const char* golden;
  } shots[] = {{0, "showcase_0s"}, {45, "showcase_1_5s"}, {90, "showcase_3s"}};
  KImage images[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ReadPng(FramePath(pattern, shots[i].frame), images[i])) << shots[i].frame;
    EXPECT_TRUE(golden::MatchesGolden(images[i], shots[i].golden, {8, 0.004})) << shots[i].golden;
  }
  // The scene moves between the shots (camera swing, turning objects, video, menu selection).
  EXPECT_GT(ChangedShare(images[0], images[1]), 0.05);
  EXPECT_GT(ChangedShare(images[1], images[2]), 0.05);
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
