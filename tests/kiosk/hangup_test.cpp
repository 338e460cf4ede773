// hangup_test - SIGHUP on the real player: outside a recording it reloads the project once per
// signal, between two frames, as --watch does on a save (a version that does not load changes
// nothing); during a recording it ends the recording, which is finished first.
#include <signal.h>

#include "kiosk.h"

namespace drux::test {
namespace {

bool IsReload(const std::string& line) {
  return line.starts_with("reloaded p.drux (frame ");
}

// "reloaded p.drux (frame N, reload K, ...)": N and K.
std::pair<int64_t, int64_t> FrameAndCount(const std::string& line) {
  std::smatch m;
  static const std::regex pattern(R"(\(frame (\d+), reload (\d+))");
  if (!std::regex_search(line, m, pattern)) return {-1, -1};
  return {std::stoll(m[1]), std::stoll(m[2])};
}

std::string Shot(int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "shot%05lld.png", static_cast<long long>(frame));
  return name;
}

// The colour in the middle of a screenshot.
uint32_t Middle(const fs::path& path) {
  KImage image;
  if (!ReadPng(path.string(), image)) return 0;
  const uint8_t* p = image.Pixel(image.width / 2, image.height / 2);
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

TEST(Hangup, ReloadsTheProjectOncePerSignal) {
  KScratch dir("hangup");
  ASSERT_EQ(PackProject(CameraProject("0xFFFF0000"), dir / "p.drux"), "");
  KChild play(DRUXPLAY,
              {"-d", "p.drux", "--offscreen", "--no-vsync", "--fixed-fps", "30", "-w", "64", "-h",
               "48", "--log", "--screenshot", "shot%05d.png", "-p", std::to_string(RefusingPort())},
              dir.dir());
  ASSERT_TRUE(WaitForFile(dir / Shot(0), 30s)) << play.log();

  // The same file again: a reload all the same (a deployment that copied a file in place).
  play.Signal(SIGHUP);
  ASSERT_TRUE(
      play.WaitForLine([](const std::string& l) { return l == "SIGHUP: reloading p.drux"; }, 30s))
      << play.log();
  auto line = play.WaitForLine(IsReload, 30s);
  ASSERT_TRUE(line) << play.log();
  EXPECT_EQ(FrameAndCount(*line).second, 1) << *line;

  // A new version: the frames show it from the reported frame on.
  ASSERT_EQ(PackProject(CameraProject("0xFF00FF00"), dir / "p.drux"), "");
  play.Signal(SIGHUP);
  line = play.WaitForLine(IsReload, 30s);
  ASSERT_TRUE(line) << play.log();
  const auto [frame, count] = FrameAndCount(*line);
  EXPECT_EQ(count, 2) << *line;
  ASSERT_TRUE(WaitForFile(dir / Shot(frame + 1), 30s));
  EXPECT_EQ(Middle(dir / Shot(frame - 1)), 0xFF0000u);
  EXPECT_EQ(Middle(dir / Shot(frame)), 0x00FF00u);

  // A version that does not load changes nothing.
  ReplaceFile(dir / "p.drux", "not a project");
  play.Signal(SIGHUP);
  line = play.WaitForLine(
      [](const std::string& l) { return l.starts_with("druxplay: p.drux: offset "); }, 30s);
  ASSERT_TRUE(line) << play.log();
  EXPECT_TRUE(line->ends_with("; the running version plays on")) << *line;

  // SIGTERM ends the player as closing its window does.
  play.Signal(SIGTERM);
  EXPECT_EQ(play.Wait(30s), 0);
  EXPECT_EQ(play.log().find("reload 3,"), std::string::npos) << play.log();
}

TEST(Hangup, EndsARecordingWhichIsFinishedFirst) {
  KScratch dir("hangup-record");
  ASSERT_EQ(PackProject(CameraProject("0xFF0000FF"), dir / "p.drux"), "");
  KChild play(
      DRUXPLAY,
      {"-d", "p.drux", "--offscreen", "--no-vsync", "-w", "64", "-h", "48", "--log", "--screenshot",
       "shot%05d.png", "--record", "p.mkv", "-p", std::to_string(RefusingPort())},
      dir.dir());
  ASSERT_TRUE(WaitForFile(dir / Shot(2), 30s)) << play.log();
  play.Signal(SIGHUP);
  EXPECT_EQ(play.Wait(30s), 128 + SIGHUP) << play.log();
  EXPECT_EQ(play.log().find("reloaded"), std::string::npos) << play.log();
  const KDecodedVideo video = DecodeVideo(dir / "p.mkv");
  EXPECT_EQ(video.error, "");
  EXPECT_GE(video.frames.size(), 3u);
}

}  // namespace
}  // namespace drux::test
