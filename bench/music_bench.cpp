// music_bench - the audio callback's cost: four tracks playing at once, each with all three
// equaliser bands switched on, plus the four 16-band spectra the frame step computes (once per
// 735 device frames, one 60 Hz video frame). The "rt_share" counter is CPU time per second of
// audio: 0.01 means the callback takes 1 % of real time (Google Benchmark prints 0.0039 as
// "3.9m"). Argument: 0 WAV, 1 Ogg Vorbis, 2 MP3
// sources (10 s, 44.1 kHz stereo, made with libsndfile's encoders at start-up).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "platform/sound_decoder.h"
#include "script/music.h"

namespace drux {
namespace {

// The encoded sources live in a folder of this process, removed at exit.
struct KBenchFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("drux_music_bench_" + std::to_string(getpid()));
  KBenchFolder() { std::filesystem::create_directories(path); }
  ~KBenchFolder() { std::filesystem::remove_all(path); }
};

std::string SourceFile(KSoundFileType type) {
  static const KBenchFolder folder;
  const std::filesystem::path& dir = folder.path;
  const char* names[] = {"a.wav", "a.flac", "a.ogg", "a.mp3"};
  std::filesystem::path path = dir / names[static_cast<int>(type)];
  if (!std::filesystem::exists(path)) {
    const int frames = 10 * 44100;
    std::vector<float> s(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
      double t = static_cast<double>(i) / 44100;
      s[2 * i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t));
      s[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 3300 * t));
    }
    EncodeSoundFile(path.string(), type, s, 2, 44100, nullptr);
  }
  return path.string();
}

void BM_MusicCallback(benchmark::State& state) {
  const KSoundFileType types[] = {KSoundFileType::kWav, KSoundFileType::kOggVorbis,
                                  KSoundFileType::kMp3};
  KSoundFileType type = types[state.range(0)];
  if (!CanEncodeSoundFile(type)) {
    state.SkipWithError("encoder missing");
    return;
  }
  std::string path = SourceFile(type);
  KManualAudioDevice& device = UseManualAudio();
  for (int n = 0; n < kMusicTracks; ++n) {
    KMusicTrack& t = MusicTrack(n);
    t.load(path);
    t.setVolume(0.25f);
    t.setBandGain(0, 6.0f);
    t.setBandGain(1, -3.0f);
    t.setBandGain(2, 4.0f);
    t.play();
  }
  constexpr int kFrames = 735;  // one video frame at 60 Hz
  std::array<float, kSpectrumBands> bands;
  for (auto _ : state) {
    benchmark::DoNotOptimize(device.pull(kFrames));
    for (int n = 0; n < kMusicTracks; ++n) {
      KMusicTrack& t = MusicTrack(n);
      t.spectrum16(bands);
      benchmark::DoNotOptimize(bands);
      if (!t.isPlaying()) t.play();  // loop the 10 s sources
    }
  }
  state.counters["rt_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / kAudioRate,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  ShutdownMusic();
}
BENCHMARK(BM_MusicCallback)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace drux
