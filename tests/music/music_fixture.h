// music_fixture - a fresh script state with a `music` table, the threadless audio backend and a
// private temporary folder for sound files that the tests encode with libsndfile.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "platform/sound_decoder.h"
#include "script/music.h"
#include "script/script_fixture.h"

namespace drux {

class MusicTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    static std::atomic<int> counter{0};
    dir = std::filesystem::temp_directory_path() /
          ("drux_music_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    device = &UseManualAudio();
    ASSERT_EQ(RunScript("music={{},{},{},{}}"), 0);
  }
  void TearDown() override {
    ShutdownMusic();
    std::filesystem::remove_all(dir);
    ScriptTest::TearDown();
  }

  // A sine of `hz` at `amplitude` on every channel, `seconds` long, written as `type`.
  std::string WriteSine(const std::string& name, KSoundFileType type, double seconds, double hz,
                        double amplitude = 0.5, int rate = 44100, int channels = 2) {
    auto frames = static_cast<size_t>(std::llround(seconds * rate));
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c)
        samples[i * channels + c] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    std::string path = (dir / name).string();
    std::string error;
    EXPECT_TRUE(EncodeSoundFile(path, type, samples, channels, rate, &error)) << error;
    return path;
  }

  // Renders `frames` device frames in blocks of one video frame's worth at 60 Hz.
  std::vector<float> Pull(int64_t frames) {
    std::vector<float> all;
    all.reserve(static_cast<size_t>(frames) * kAudioChannels);
    while (frames > 0) {
      int n = static_cast<int>(std::min<int64_t>(frames, 735));
      std::vector<float> block = device->pull(n);
      all.insert(all.end(), block.begin(), block.end());
      frames -= n;
    }
    return all;
  }

  static double Field(int track, const std::string& name) {
    return GetScriptNumber("music[" + std::to_string(track) + "]." + name);
  }

  std::filesystem::path dir;
  KManualAudioDevice* device = nullptr;
};

}  // namespace drux
