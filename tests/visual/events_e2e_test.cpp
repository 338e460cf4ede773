// events_e2e_test - druxplay --events on the real binary: a probe project turns what its scripts
// receive into its clear colour, so each frame shows which events had arrived by then; a bad
// file stops the player before its first frame; no message server is contacted.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

#include "app/frame_path.h"
#include "bitmap/png_file.h"
#include "common/run_tool.h"
#include "common/scratch.h"

namespace drux::test {
namespace {

// Red: the frame number from the player time at 30 frames per second, times 10. Green: 50 per
// tap and 100 per drag, counted at their release. Blue: 50 per PROBE message.
constexpr char kProbe[] = R"({
  "operators": [
    {"name": "scene", "class": "Scene"},
    {"name": "camera", "class": "Camera", "inputs": ["scene"], "params": {"Color": "0xFF000000"},
     "script": "Color = {r = math.floor(druxtime * 30 + 0.5) * 10, g = taps * 50 + drags * 100, b = probes * 50, a = 255}\n"}
  ],
  "scripts": [
    "",
    "g_time_current, g_time_target, g_time_speed = {}, {}, {}\ng_time_update_current, g_time_update_target, g_time_update_speed = {}, {}, {}\nfunction ResetTimeUpadtedFlags() end\nmusic = {{}, {}, {}, {}}\ntaps, drags, probes = 0, 0, 0\nfunction add_msg(m)\n  if m:find('MODE%[TAP%]F0%[0%]') then taps = taps + 1 end\n  if m:find('MODE%[DRAG%]F0%[0%]') then drags = drags + 1 end\n  if m:find('MSG%[PROBE%]') then probes = probes + 1 end\nend\n",
    ""
  ],
  "main": "camera"
})";

class DruxplayEvents : public KScratchTest {
 protected:
  void SetUp() override {
    KScratchTest::SetUp();
    WriteText(dir / "probe.json", kProbe);
    const ToolResult packed =
        RunTool(DRUXTOOL_PATH, "pack " + Quoted("probe.json") + " -o " + Quoted("probe.drux"));
    ASSERT_EQ(packed.status, 0) << packed.output;
  }

  // druxplay in the scratch folder on the probe, offscreen at 64 x 48, every frame written.
  ToolResult Play(const std::string& events, const std::string& options = "--frames 20") {
    WriteText(dir / "run.events", events);
    return RunTool("cd '" + dir.string() + "' && '" DRUXPLAY_PATH "'",
                   "-d probe.drux -w 64 -h 48 --offscreen --screenshot f%05d.png "
                   "--events run.events " +
                       options);
  }

  KImage Frame(int frame) {
    KImage image;
    EXPECT_TRUE(ReadPng((dir / FramePath("f%05d.png", frame)).string(), image)) << frame;
    return image;
  }
};

// Without --fixed-fps the events imply 30 frames per second. The tap (frame 2) and the drag
// (pressed in frame 4, released in frame 7) reach add_msg through the touch tracker, the message
// arrives in frame 5, and Escape ends the run before frame 9 with the status Escape gives.
TEST_F(DruxplayEvents, EventsReachTheScriptsBeforeTheirFrameOnTheImpliedFixedStep) {
  const ToolResult r = Play(
      "# a probe of every verb\n"
      "2 tap 10 10\n"
      "4 drag 10 10 60 40 3\n"
      "5 msg DEST[0201]SRC[0100]MSG[PROBE]PARAM[]\n"
      "9 key escape\n");
  ASSERT_EQ(r.status, 27) << r.output;
  const uint8_t expected[9][3] = {{0, 0, 0},    {10, 0, 0},    {20, 50, 0},
                                  {30, 50, 0},  {40, 50, 0},   {50, 50, 50},
                                  {60, 50, 50}, {70, 150, 50}, {80, 150, 50}};
  for (int frame = 0; frame < 9; ++frame) {
    const KImage image = Frame(frame);
    ASSERT_EQ(image.width, 64);
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(image.Pixel(32, 24)[c], expected[frame][c])
          << "frame " << frame << " channel " << c;
  }
  EXPECT_FALSE(fs::exists(dir / "f00009.png"));

  // An explicit rate is kept: at 15 frames per second frame 8 is at 16/30 s.
  ASSERT_EQ(Play("9 key escape\n", "--frames 20 --fixed-fps 15").status, 27);
  EXPECT_EQ(Frame(8).Pixel(32, 24)[0], 160);
}

TEST_F(DruxplayEvents, ABadFileEndsWithTwoBeforeAnythingPlays) {
  const struct {
    const char* events;
    const char* message;
  } cases[] = {
      {"0 tap 1 1\n# fine so far\n3 swipe 1 1\n", "run.events:3: unknown verb 'swipe'"},
      {"8 tap 1 1\n7 tap 1 1\n", "run.events:2: frame 7 comes before frame 8 of line 1"},
      {"0 drag 0 0 64 10 5\n", "run.events:1: point (64, 10) is outside the window (x 0..63"},
  };
  for (const auto& c : cases) {
    const ToolResult r = Play(c.events);
    EXPECT_EQ(r.status, 2) << c.events;
    EXPECT_EQ(r.output.rfind(std::string("druxplay: ") + c.message, 0), 0u) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_FALSE(fs::exists(dir / "f00000.png")) << c.events;
  }
  for (const char* path : {"missing.events", "."}) {
    const ToolResult r =
        RunTool("cd '" + dir.string() + "' && '" DRUXPLAY_PATH "'",
                "-d probe.drux --offscreen --frames 1 --events " + std::string(path));
    EXPECT_EQ(r.status, 2) << path;
    EXPECT_EQ(r.output.rfind("druxplay: " + std::string(path) + ": ", 0), 0u) << r.output;
  }
}

// A listening socket that never accepts: whether anybody connected shows in its backlog.
class KListener {
 public:
  KListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~KListener() { ::close(fd_); }
  int port() const { return port_; }
  bool SomebodyConnected() {
    const int peer = ::accept(fd_, nullptr, nullptr);
    if (peer < 0) return false;
    ::close(peer);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(DruxplayEvents, TheMessageServerIsLeftOutWhileEventsPlay) {
  KListener server;
  ASSERT_NE(server.port(), 0);
  const std::string port = " -p " + std::to_string(server.port());
  // Not even with --reconnect, which would otherwise try every 50 ms and log each failure.
  const ToolResult r = Play("1 msg DEST[0201]SRC[0100]MSG[PROBE]PARAM[]\n",
                            "--frames 20 --log --reconnect 0.05" + port);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("message server:"), std::string::npos) << r.output;
  EXPECT_FALSE(server.SomebodyConnected());
  // The same run without --events connects: the check above can see a connection.
  const ToolResult plain =
      RunTool("cd '" + dir.string() + "' && '" DRUXPLAY_PATH "'",
              "-d probe.drux -w 64 -h 48 --offscreen --frames 3 --fixed-fps 30" + port);
  ASSERT_EQ(plain.status, 0) << plain.output;
  EXPECT_TRUE(server.SomebodyConnected());
}

}  // namespace
}  // namespace drux::test
