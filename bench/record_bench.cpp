// record_bench - what druxplay --record costs per frame: one 1280x720 RGBA frame (GL row
// order) converted to YUV and encoded (H.264, and the MPEG-4 part 2 fallback), plus its 1/30 s of
// stereo sound, written to an MP4 in the temporary folder. The "share" counter is that time over
// the 33.3 ms a frame has at the default 30 frames per second (0.25 = a quarter of the frame). The
// picture moves every frame (a scrolling gradient with noise), so the encoder never sees a still
// image. Wall time: the H.264 encoder works on threads of its own.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "platform/video_encoder.h"

namespace drux {
namespace {

constexpr double kFps = 30;

std::vector<uint8_t> Picture(int width, int height, int frame) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  uint32_t noise = 12345u + static_cast<uint32_t>(frame);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      const int grain = static_cast<int>(noise >> 30);  // a little grain, as textures have
      p[0] = static_cast<uint8_t>((x + frame * 4) & 0xFF);
      p[1] = static_cast<uint8_t>(((y * 2) + grain) & 0xFF);
      p[2] = static_cast<uint8_t>(((x ^ y) + frame) & 0xFF);
      p[3] = 255;
    }
  }
  return rgba;
}

void BM_RecordFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("drux_record_bench_" + std::to_string(::getpid()) + ".mp4"))
                               .string();
  KVideoEncoderOptions options;
  options.width = width;
  options.height = height;
  options.fps = kFps;
  options.audio = true;
  options.allowH264 = state.range(2) != 0;
  std::string error;
  auto encoder = KVideoEncoder::Open(path, options, &error);
  if (!encoder) {
    state.SkipWithError(error.c_str());
    return;
  }
  // A few pictures made up front, so the benchmark times the encoder and not the pattern.
  std::vector<std::vector<uint8_t>> pictures;
  for (int i = 0; i < 8; ++i) pictures.push_back(Picture(width, height, i * 7));
  const int samples = static_cast<int>(44100 / kFps);
  std::vector<float> sound(static_cast<size_t>(samples) * 2);
  int64_t frame = 0;
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < samples; ++i) {
      sound[static_cast<size_t>(i) * 2] = sound[static_cast<size_t>(i) * 2 + 1] =
          0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 *
                                             static_cast<double>(frame * samples + i) / 44100));
    }
    if (!encoder->AddFrame(pictures[static_cast<size_t>(frame % 8)].data(), true, &error) ||
        !encoder->AddAudio(sound.data(), samples, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    ++frame;
  }
  // The frames the encoder still holds back are encoded by Finish, so it is timed as well.
  encoder->Finish(&error);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double perFrame = seconds / static_cast<double>(std::max<int64_t>(frame, 1));
  state.SetLabel(encoder->videoCodec());
  state.counters["ms_per_frame"] = perFrame * 1000.0;
  state.counters["share"] = perFrame * kFps;
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace drux

// Width, height, H.264 allowed (0: the MPEG-4 part 2 fallback).
BENCHMARK(drux::BM_RecordFrame)
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 0})
    ->Args({640, 360, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
