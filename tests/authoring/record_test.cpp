// record_test - druxplay --record on the real player: the file decodes (libavformat) to the
// frames the player wrote as screenshots, music comes out in step with the fixed clock, SIGINT
// and SIGTERM still leave a whole file, and a recording that cannot start stops the player before
// its first frame.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <signal.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "authoring.h"
#include "platform/sound_decoder.h"

namespace drux::test {
namespace {

using namespace std::chrono_literals;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A textured cube turning a full circle every four seconds over a shadowed floor, under an
// orbiting camera: self-contained (no media beside it), unlike the growing showcase.
std::string Showcase() {
  return ReadText(fs::path(DRUX_SOURCE_DIR) / "tests" / "authoring" / "data" / "turning_box.json");
}

std::vector<std::string> PlayerArgs(const std::string& project, int frames) {
  std::vector<std::string> args = {
      "-d", project, "--offscreen", "-w", "160",
      "-h", "120",   "-p",          "1"};  // port 1: no server, refused at once
  if (frames > 0) {
    args.push_back("--frames");
    args.push_back(std::to_string(frames));
  }
  return args;
}

std::string ExpectedCodec() {
  // H.264 when this FFmpeg can encode it.
  return avcodec_find_encoder(AV_CODEC_ID_H264) != nullptr ? "h264" : "mpeg4";
}

TEST(Record, DecodesToTheFramesThePlayerShows) {
  KScratch dir("frames");
  ASSERT_EQ(PackProject(Showcase(), dir / "show.drux"), "");
  constexpr int kFrames = 20;
  auto args = PlayerArgs("show.drux", kFrames);
  for (const char* a : {"--record", "out.mp4", "--screenshot", "shot%05d.png"}) args.push_back(a);
  KChild play(DRUXPLAY, args, dir.dir());
  ASSERT_TRUE(play.started());
  ASSERT_EQ(play.Wait(60s), 0) << play.log();

  KDecodedVideo video = DecodeVideo(dir / "out.mp4");
  ASSERT_EQ(video.error, "");
  EXPECT_EQ(video.container.find("mp4") != std::string::npos, true) << video.container;
  EXPECT_EQ(video.videoCodec, ExpectedCodec());
  EXPECT_EQ(video.width, 160);
  EXPECT_EQ(video.height, 120);
  EXPECT_NEAR(video.fps, 30.0, 1e-6) << "--record plays on the fixed step, 30 by default";
  ASSERT_EQ(video.frames.size(), static_cast<size_t>(kFrames));
  double worst = 99;
  for (int k = 0; k < kFrames; ++k) {
    KImage shot;
    ASSERT_TRUE(ReadPng((dir / ("shot" + std::string(5 - std::to_string(k).size(), '0') +
                                std::to_string(k) + ".png"))
                            .string(),
                        shot));
    const double psnr = Psnr(video.frames[static_cast<size_t>(k)], shot);
    EXPECT_GE(psnr, 35.0) << "frame " << k;
    worst = std::min(worst, psnr);
  }
  RecordProperty("worst_psnr_db", std::to_string(worst));
  // The cube turns: a frozen or repeated picture would pass the comparison above only if the
  // screenshots froze too.
  EXPECT_LT(Psnr(video.frames.front(), video.frames.back()), 30.0);
  // Without music the audio track is there and silent, as long as the picture.
  EXPECT_EQ(video.audioCodec, "aac");
  EXPECT_NEAR(static_cast<double>(video.audio.size()) / video.audioRate, kFrames / 30.0, 0.05);
  double peak = 0;
  for (float v : video.audio) peak = std::max(peak, std::fabs(static_cast<double>(v)));
  EXPECT_LT(peak, 1e-3);
}

// Root mean square of the decoded left channel between two times in seconds.
double Rms(const KDecodedVideo& v, double from, double to) {
  const size_t a = static_cast<size_t>(from * v.audioRate);
  const size_t b = std::min(v.audio.size(), static_cast<size_t>(to * v.audioRate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += static_cast<double>(v.audio[i]) * v.audio[i];
  return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
}

TEST(Record, MusicFollowsTheFixedClock) {
  KScratch dir("music");
  // Two seconds of 440 Hz at amplitude 0.5, made by libsndfile.
  const int rate = 44100;
  std::vector<float> tone(static_cast<size_t>(2 * rate) * 2);
  for (size_t i = 0; i < tone.size() / 2; ++i) {
    tone[i * 2] = tone[i * 2 + 1] = static_cast<float>(
        0.5 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate));
  }
  std::string why;
  ASSERT_TRUE(
      EncodeSoundFile((dir / "tone.wav").string(), KSoundFileType::kWav, tone, 2, rate, &why))
      << why;
  // Script 2 (which runs twice while loading) starts the track; script 1 turns it up in frame 0 and
  // stops it at player time 0.5, so at 30 frames per second the sound must end after frame 14, at
  // 0.5 s of the file.
  const std::string project = R"({
    "operators": [
      {"name": "scene", "class": "Scene"},
      {"name": "camera", "class": "Camera", "inputs": ["scene"], "params": {"Color": "0xFF204060"}}
    ],
    "scripts": [
      "if music[1].status == 1 and not turned_up then music[1].cmd = 3 music[1].volume = 1 turned_up = true end\nif druxtime >= 0.5 and not stopped then music[1].cmd = 2 stopped = true end\n",
      "if not music then music = {} for i = 1, 4 do music[i] = {cmd = 0, status = 0} end end\ng_time_current, g_time_target, g_time_speed = {}, {}, {}\ng_time_update_current, g_time_update_target, g_time_update_speed = {}, {}, {}\nfunction ResetTimeUpadtedFlags() end\nfunction add_msg(m) end\nif not started then music[1].cmd = 1 music[1].trackname = 'tone.wav' started = true end\n",
      ""
    ],
    "main": "camera"
  })";
  ASSERT_EQ(PackProject(project, dir / "music.drux"), "");
  auto args = PlayerArgs("music.drux", 30);
  for (const char* a : {"--record", "out.mkv"}) args.push_back(a);
  KChild play(DRUXPLAY, args, dir.dir());
  ASSERT_EQ(play.Wait(60s), 0) << play.log();

  KDecodedVideo video = DecodeVideo(dir / "out.mkv");
  ASSERT_EQ(video.error, "");
  EXPECT_EQ(video.frames.size(), 30u);
  ASSERT_EQ(video.audioRate, rate);
  // One second of sound for 30 frames, give or take the encoder's block and delay.
  EXPECT_NEAR(static_cast<double>(video.audio.size()) / rate, 1.0, 0.06);
  // The tone (RMS 0.5 / sqrt 2) up to 0.5 s, silence after; the encoder delay is under 30 ms.
  EXPECT_NEAR(Rms(video, 0.05, 0.45), 0.3536, 0.03);
  EXPECT_LT(Rms(video, 0.56, 0.95), 0.01);
  // 440 Hz: 880 sign changes a second.
  int crossings = 0;
  for (size_t i = static_cast<size_t>(0.05 * rate) + 1; i < static_cast<size_t>(0.45 * rate); ++i)
    if ((video.audio[i - 1] < 0) != (video.audio[i] < 0)) ++crossings;
  EXPECT_NEAR(crossings / 0.4, 880.0, 10.0);
}

TEST(Record, ASignalStillLeavesAWholeFile) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    KScratch dir("signal");
    ASSERT_EQ(PackProject(Showcase(), dir / "show.drux"), "");
    // Only the signal ends this run (the frame bound is a watchdog).
    auto args = PlayerArgs("show.drux", 100000);
    for (const char* a : {"--record", "out.mp4", "--screenshot", "shot%05d.png"}) args.push_back(a);
    KChild play(DRUXPLAY, args, dir.dir());
    ASSERT_TRUE(WaitForFile(dir / "shot00010.png", 60s));
    play.Signal(signal);
    ASSERT_EQ(play.Wait(60s), 128 + signal) << play.log();
    const size_t at = play.log().find("druxplay: recorded ");
    ASSERT_NE(at, std::string::npos) << play.log();
    const int recorded = std::stoi(play.log().substr(at + 19));
    EXPECT_GE(recorded, 11);

    KDecodedVideo video = DecodeVideo(dir / "out.mp4");
    EXPECT_EQ(video.error, "");
    EXPECT_EQ(video.frames.size(), static_cast<size_t>(recorded));
  }
}

TEST(Record, ARecordingThatCannotStartStopsBeforeTheFirstFrame) {
  struct KCase {
    const char* file;
    const char* reason;
  } cases[] = {
      {"out.xyz", "no video container is known for '.xyz'"},
      {"noextension", "the file name needs an extension that names a container (.mp4)"},
      {"missing/out.mp4", "No such file or directory"},
      {"out.wav", "no H.264 or MPEG-4 encoder for the wav container in this FFmpeg"},
  };
  KScratch dir("refused");
  ASSERT_EQ(PackProject(Showcase(), dir / "show.drux"), "");
  for (const KCase& c : cases) {
    SCOPED_TRACE(c.file);
    auto args = PlayerArgs("show.drux", 5);
    for (const char* a : {"--record", c.file, "--screenshot", "shot%05d.png"}) args.push_back(a);
    KChild play(DRUXPLAY, args, dir.dir());
    ASSERT_EQ(play.Wait(60s), 1);
    EXPECT_NE(play.log().find("druxplay: cannot record to '" + std::string(c.file) +
                              "': " + c.reason + "\n"),
              std::string::npos)
        << play.log();
    EXPECT_FALSE(fs::exists(dir / "shot00000.png")) << "a frame was played";
    EXPECT_FALSE(fs::exists(dir / c.file));
  }
}

}  // namespace
}  // namespace drux::test
