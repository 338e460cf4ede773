// transport_test - the music table's commands and fields over the threadless backend, with
// files made by libsndfile's encoders. Expected values come from a short independent
// computation: at 44100 Hz stereo, 10.2 s is 449820 frames = 1799280 bytes, 3.9 s is 171990
// frames = 687960 bytes (38.235294 %), 8.9 s is 392490 frames = 1569960 bytes.
#include <sys/stat.h>

#include "engine/hooks.h"
#include "script/install.h"

#include "music/music_fixture.h"

namespace drux {
namespace {

struct KFormatCase {
  const char* name;
  KSoundFileType type;
  const char* file;
};

class TransportTest : public MusicTest, public ::testing::WithParamInterface<KFormatCase> {};

struct KExpected {
  int posInt, posSeconds, timeLeft;
  double percent, time;
};

TEST_P(TransportTest, FieldsFollowPlaySeekAndEnd) {
  const KFormatCase& c = GetParam();
  if (!CanEncodeSoundFile(c.type)) GTEST_SKIP() << "this libsndfile cannot write " << c.name;
  std::string path = WriteSine(c.file, c.type, 10.2, 440.0);

  ASSERT_EQ(RunScript("music[1].cmd=1 music[1].trackname='" + path + "'"), 0);
  updateMusic();
  EXPECT_EQ(Field(1, "cmd"), 0);
  EXPECT_EQ(Field(1, "status"), 1);
  ASSERT_TRUE(MusicTrack(0).isPlaying());

  // libsndfile's Vorbis and MP3 paths keep the exact length (granule positions, the LAME
  // header's padding), so every format gives the same figures.
  auto check = [&](const char* step, const KExpected& e) {
    SCOPED_TRACE(step);
    // time_current is written before the frame's command runs, so it shows a seek one frame
    // later; the second frame settles it.
    updateMusic();
    updateMusic();
    EXPECT_EQ(Field(1, "status"), 1);
    EXPECT_EQ(Field(1, "pos_int"), e.posInt);
    EXPECT_EQ(Field(1, "pos_seconds"), e.posSeconds);
    EXPECT_EQ(Field(1, "dur_seconds"), 10);
    EXPECT_EQ(Field(1, "time_left_seconds"), e.timeLeft);
    EXPECT_NEAR(Field(1, "time_current"), e.time, 1e-5);
    EXPECT_EQ(Field(1, "dur_int"), 1799280);
    EXPECT_NEAR(Field(1, "pos_percent"), e.percent, 1e-6);
  };

  Pull(171990);
  check("at 3.9 s", {687960, 3, 7, 38.235294, 3.9});
  ASSERT_EQ(RunScript("music[1].cmd=4 music[1].seek=5"), 0);
  check("seek +5", {1569960, 8, 2, 87.254902, 8.9});
  ASSERT_EQ(RunScript("music[1].cmd=4 music[1].seek=-5"), 0);
  check("seek -5", {687960, 3, 7, 38.235294, 3.9});
  ASSERT_EQ(RunScript("music[1].cmd=4 music[1].seek=-100"), 0);
  check("seek -100", {0, 0, 10, 0.0, 0.0});
  EXPECT_EQ(Field(1, "cmd"), 0);

  // Playing on after a seek decodes from the new place: the audio is the sine, not silence.
  std::vector<float> audio = Pull(4410);
  float peak = 0;
  for (float v : audio) peak = std::max(peak, std::fabs(v));
  EXPECT_EQ(peak, 0.0f) << "volume starts at 0";
  ASSERT_EQ(RunScript("music[1].cmd=3 music[1].volume=1"), 0);
  updateMusic();
  audio = Pull(4410);
  peak = 0;
  for (float v : audio) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 0.5f, 0.02f);

  // A seek past the end lands on it; the next render finds the stream over.
  ASSERT_EQ(RunScript("music[1].cmd=4 music[1].seek=100"), 0);
  updateMusic();
  EXPECT_EQ(Field(1, "pos_int"), Field(1, "dur_int"));
  EXPECT_EQ(Field(1, "time_left_seconds"), 0);
  EXPECT_NEAR(Field(1, "pos_percent"), 100.0, 1e-9);
  Pull(4096);
  EXPECT_FALSE(MusicTrack(0).isPlaying());
  ASSERT_EQ(RunScript("music[1].pos_int=-1"), 0);
  updateMusic();
  EXPECT_EQ(Field(1, "status"), 0);
  EXPECT_EQ(Field(1, "pos_int"), -1) << "a stopped track publishes nothing";
}

TEST_P(TransportTest, PlayingToTheEndStopsTheTrack) {
  const KFormatCase& c = GetParam();
  if (!CanEncodeSoundFile(c.type)) GTEST_SKIP() << "this libsndfile cannot write " << c.name;
  std::string path = WriteSine(c.file, c.type, 0.5, 440.0, 0.5, 22050, 1);
  MusicTrack(2).load(path);
  MusicTrack(2).play();
  ASSERT_TRUE(MusicTrack(2).isPlaying());
  // Mono 22050 Hz: bytes count the file's own frames, 2 bytes each.
  EXPECT_EQ(MusicTrack(2).lengthBytes(), 22050);
  Pull(44100 / 4);
  EXPECT_TRUE(MusicTrack(2).isPlaying());
  EXPECT_NEAR(MusicTrack(2).positionBytes(), 11025, 64) << "half the file after 0.25 s";
  Pull(44100);
  EXPECT_FALSE(MusicTrack(2).isPlaying());
  EXPECT_EQ(MusicTrack(2).positionBytes(), MusicTrack(2).lengthBytes());
}

INSTANTIATE_TEST_SUITE_P(Formats, TransportTest,
                         ::testing::Values(KFormatCase{"wav", KSoundFileType::kWav, "t.wav"},
                                           KFormatCase{"flac", KSoundFileType::kFlac, "t.flac"},
                                           KFormatCase{"ogg", KSoundFileType::kOggVorbis, "t.ogg"},
                                           KFormatCase{"mp3", KSoundFileType::kMp3, "t.mp3"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Mp3 is part of the promise: fail loudly if this libsndfile lost it.
TEST(SoundFormats, EncodersForWavFlacOggAndMp3) {
  EXPECT_TRUE(CanEncodeSoundFile(KSoundFileType::kWav));
  EXPECT_TRUE(CanEncodeSoundFile(KSoundFileType::kFlac));
  EXPECT_TRUE(CanEncodeSoundFile(KSoundFileType::kOggVorbis));
  EXPECT_TRUE(CanEncodeSoundFile(KSoundFileType::kMp3));
}

TEST_F(MusicTest, UnreadablePathsLeaveTheTrackUnloaded) {
  std::string fifo = (dir / "pipe.wav").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string notSound = (dir / "text.wav").string();
  FILE* f = std::fopen(notSound.c_str(), "wb");
  std::fputs("not a sound file at all", f);
  std::fclose(f);
  std::string empty = (dir / "empty.wav").string();
  std::fclose(std::fopen(empty.c_str(), "wb"));

  for (const std::string& path :
       {(dir / "missing.wav").string(), dir.string(), fifo, notSound, empty}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(RunScript("music[2].cmd=1 music[2].trackname='" + path + "'"), 0);
    updateMusic();
    EXPECT_EQ(Field(2, "cmd"), 0);
    EXPECT_EQ(Field(2, "status"), 1) << "set by the command all the same";
    EXPECT_FALSE(MusicTrack(1).loaded());
    // With status 1 the unloaded track reports zeros, fft included.
    EXPECT_EQ(Field(2, "pos_int"), 0);
    EXPECT_EQ(Field(2, "dur_int"), 0);
    EXPECT_EQ(Field(2, "pos_percent"), 0);
    EXPECT_EQ(Field(2, "fft[16]"), 0);
    updateMusic();
    EXPECT_EQ(Field(2, "status"), 0) << "the next frame sees the track stopped";
  }
  EXPECT_EQ(LogCount("LUA SCRIPT ERROR"), 0);
  EXPECT_GE(LogCount("music: cannot"), 5);
}

TEST(RegularFile, SizeLimitAndKinds) {
  std::string path =
      std::filesystem::temp_directory_path() / ("drux_music_limit_" + std::to_string(getpid()));
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("0123456789", f);
  std::fclose(f);
  std::string error;
  EXPECT_TRUE(ReadRegularFile(path, 10, &error).has_value());
  EXPECT_FALSE(ReadRegularFile(path, 9, &error).has_value());
  EXPECT_EQ(error, "file too large");
  EXPECT_FALSE(ReadRegularFile("/dev/zero", size_t{1} << 30, &error).has_value());
  EXPECT_EQ(error, "not a regular file");
  std::filesystem::remove(path);
}

TEST_F(MusicTest, WindowsSeparatorsAreRead) {
  std::filesystem::create_directories(dir / "sub");
  WriteSine("sub/a.wav", KSoundFileType::kWav, 1.0, 440.0);
  std::string name = dir.string() + "\\\\sub\\\\a.wav";  // Lua literal: one backslash each
  ASSERT_EQ(RunScript("music[1].cmd=1 music[1].trackname='" + name + "'"), 0);
  updateMusic();
  EXPECT_TRUE(MusicTrack(0).loaded());
  updateMusic();
  EXPECT_EQ(Field(1, "dur_int"), 176400);
}

TEST_F(MusicTest, StopWaitsForStatusOne) {
  std::string path = WriteSine("s.wav", KSoundFileType::kWav, 2.0, 440.0);
  ASSERT_EQ(RunScript("music[3].cmd=2"), 0);
  updateMusic();
  updateMusic();
  EXPECT_EQ(Field(3, "cmd"), 2) << "stop is pending while status is 0";

  ASSERT_EQ(RunScript("music[3].cmd=1 music[3].trackname='" + path + "'"), 0);
  updateMusic();
  ASSERT_TRUE(MusicTrack(2).isPlaying());
  Pull(44100 / 2);
  ASSERT_EQ(RunScript("music[3].cmd=2"), 0);
  updateMusic();
  EXPECT_EQ(Field(3, "cmd"), 0);
  EXPECT_EQ(Field(3, "status"), 0);
  EXPECT_FALSE(MusicTrack(2).isPlaying());
  EXPECT_EQ(MusicTrack(2).positionBytes(), 44100 / 2 * 4) << "stop keeps the position";
  Pull(44100 / 2);
  EXPECT_EQ(MusicTrack(2).positionBytes(), 44100 / 2 * 4) << "a stopped track does not move";

  // Unknown codes stay set and do nothing; the other tracks are untouched by all of this.
  ASSERT_EQ(RunScript("music[3].cmd=9"), 0);
  updateMusic();
  EXPECT_EQ(Field(3, "cmd"), 9);
  EXPECT_FALSE(MusicTrack(0).loaded());
}

TEST_F(MusicTest, FftTableIsCreatedAndNaNFreeBandsWritten) {
  std::string path = WriteSine("f.wav", KSoundFileType::kWav, 1.0, 1000.0);
  ASSERT_EQ(RunScript("music[4].cmd=1 music[4].trackname='" + path + "'"), 0);
  updateMusic();
  Pull(2048);
  updateMusic();
  EXPECT_EQ(LogCount("LUA SCRIPT ERROR"), 0);
  // 1000 Hz lies in bin 5.8: band 0.
  EXPECT_GT(Field(4, "fft[1]"), 0.05);
  EXPECT_LT(Field(4, "fft[9]"), 0.01);
  // An fft the script made itself is kept and filled.
  ASSERT_EQ(RunScript("music[4].fft={keep=1}"), 0);
  updateMusic();
  EXPECT_EQ(Field(4, "fft.keep"), 1);
  EXPECT_GT(Field(4, "fft[1]"), 0.05);
}

// The player's frame reaches the tracks through the state pass once the hooks are installed.
TEST_F(MusicTest, StatePassRunsTheMusicStep) {
  InstallScriptHooks();
  EXPECT_TRUE(static_cast<bool>(EngineHooks().initMusic));
  std::string path = WriteSine("p.wav", KSoundFileType::kWav, 1.0, 440.0);
  ASSERT_EQ(RunScript("music[2].cmd=1 music[2].trackname='" + path + "'"), 0);
  EngineHooks().statePass(0.0f);
  EXPECT_EQ(Field(2, "cmd"), 0);
  EXPECT_TRUE(MusicTrack(1).isPlaying());
  EngineHooks().statePass(0.0f);
  EXPECT_EQ(Field(2, "dur_int"), 176400);
  EngineHooks() = KEngineHooks{};
}

TEST_F(MusicTest, NoMusicTableOnlyLogsErrors) {
  ASSERT_EQ(RunScript("music=nil"), 0);
  updateMusic();
  EXPECT_GT(LogCount("LUA SCRIPT ERROR"), 0);
}

}  // namespace
}  // namespace drux
