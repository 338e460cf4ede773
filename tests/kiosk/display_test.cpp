// display_test - the windowed player on a real X server (Xvfb): fullscreen on the chosen display
// with the pointer hidden (read back from the server's own cursor image), a display that is not
// there refused like any bad value, and a fullscreen mode that is not offered named with its
// display (asked of the offscreen video driver).
#include "foundation/diagnostics.h"
#include "kiosk.h"
#include "platform/sdl_window.h"

namespace drux::test {

using ::drux::KSdlWindow;
using ::drux::KVideoStart;
namespace {

class Windowed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!KXvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/deps.txt)";
    server_ = std::make_unique<KXvfb>(dir.dir(), "640x480x24");
    ASSERT_FALSE(server_->display().empty()) << server_->log();
    ASSERT_EQ(PackProject(CameraProject("0xFF336699"), dir / "p.drux"), "");
  }
  std::vector<std::string> OnServer() const { return server_->Env(); }
  // Opaque pixels of the pointer's image as the X server shows it.
  int OpaqueCursorPixels() {
    std::vector<std::string> args = OnServer();
    args.push_back("python3");
    args.push_back(std::string(DRUX_SOURCE_DIR) + "/tests/kiosk/cursor_image.py");
    KChild probe("/usr/bin/env", args, dir.dir(), true);
    auto line = probe.WaitForLine([](const std::string&) { return true; }, 20s);
    probe.Wait(10s);
    return line ? std::atoi(line->c_str()) : -1;
  }

  KScratch dir{"windowed"};
  std::unique_ptr<KXvfb> server_;
};

TEST_F(Windowed, FullscreenOnTheChosenDisplayWithThePointerHidden) {
  for (const bool hide : {true, false}) {
    SCOPED_TRACE(hide ? "--hide-cursor" : "pointer shown");
    fs::remove_all(dir / "shots");
    fs::create_directories(dir / "shots");
    std::vector<std::string> args = OnServer();
    for (const char* a : {DRUXPLAY, "-d", "p.drux", "-f", "-w", "640", "-h", "480", "--display",
                          "0", "--screenshot", "shots/s%05d.png"})
      args.push_back(a);
    args.push_back("-p");
    args.push_back(std::to_string(RefusingPort()));
    if (hide) args.push_back("--hide-cursor");
    KChild play("/usr/bin/env", args, dir.dir());
    ASSERT_TRUE(WaitForFile(dir / "shots/s00002.png", 30s)) << play.log();
    const int opaque = OpaqueCursorPixels();
    if (hide) {
      EXPECT_EQ(opaque, 0);
    } else {
      EXPECT_GT(opaque, 0);
    }
    KImage shot;
    ASSERT_TRUE(ReadPng((dir / "shots/s00001.png").string(), shot));
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 480);
    const uint8_t* p = shot.Pixel(320, 240);
    EXPECT_EQ(std::vector<int>({p[0], p[1], p[2]}), std::vector<int>({0x33, 0x66, 0x99}));
    play.Signal(SIGTERM);
    EXPECT_EQ(play.Wait(30s), 0) << play.log();
  }
}

TEST_F(Windowed, ADisplayThatIsNotThereIsABadValue) {
  KPlayResult r =
      Play(dir.dir(), {"-d", "p.drux", "--display", "1", "--screenshot", "s%d.png"}, OnServer());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "druxplay: --display must be a display number from 0 to 0, not '1'\n");
  EXPECT_FALSE(fs::exists(dir / "s0.png")) << "a frame was played";
}

// The player never asks for a mode offscreen (-f with --offscreen is a bad command line), so the
// display that refuses a mode is asked here directly, on the offscreen video driver.
TEST(Fullscreen, AModeThatIsNotOfferedIsNamedWithItsDisplay) {
  std::string error;
  ASSERT_EQ(StartVideo(true, &error), KVideoStart::kOk) << error;
  std::vector<std::string> reports;
  SetReportCopy([&](std::string_view text) { reports.emplace_back(text); });
  {
    KSdlWindow window;
    EXPECT_FALSE(window.SwitchDisplayMode(1234, 567, 32, 60));
  }
  SetReportCopy(nullptr);
  StopVideo();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(
      reports[0].starts_with("druxplay: fullscreen 1234x567 with 32-bit colour at 60 Hz "
                             "is not offered by display 0"))
      << reports[0];
  EXPECT_NE(reports[0].find("; it offers "), std::string::npos) << reports[0];
}

}  // namespace
}  // namespace drux::test
