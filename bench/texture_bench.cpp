// texture_bench - uploading a 4096 x 4096 float bitmap as a texture on the offscreen Mesa
// context (llvmpipe): KTexture::uploadBitmap (one CPU pass to 8 bits, one glTexImage2D), its
// CPU conversion alone, and the row-by-row float upload of the GL helper layer (GL converting
// the floats itself) for comparison. Every iteration ends with glFinish, so the driver's work
// is counted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_gl.h"
#include "bitmap/texture.h"
#include "engine/player.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/texture.h"
#include "platform/sdl_window.h"

namespace drux {
namespace {

constexpr int kSide = 4096;

KPlayer* Player() {
  return bench::GLPlayer(64, 64);
}

// Values spread over [-0.25, 1.25) so the clamp has work on both sides.
const std::vector<float>& Pixels() {
  static const std::vector<float> pixels = [] {
    std::vector<float> p(static_cast<size_t>(kSide) * kSide * 4);
    uint32_t x = 12345;
    for (float& v : p) {
      x = x * 1664525u + 1013904223u;
      v = static_cast<float>(x >> 8) / 16777216.0f * 1.5f - 0.25f;
    }
    return p;
  }();
  return pixels;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 16);
}

void BM_UploadBitmap4096(benchmark::State& state) {
  if (Player() == nullptr) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  const bool mipmaps = state.range(0) != 0;
  const float* pixels = Pixels().data();
  KTexture texture;
  for (auto _ : state) {
    texture.uploadBitmap(pixels, kSide, mipmaps, true, 0, false);
    glFinish();
  }
  SetBytes(state);
}
BENCHMARK(BM_UploadBitmap4096)
    ->ArgName("mipmaps")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FloatToBytes4096(benchmark::State& state) {
  const float* pixels = Pixels().data();
  std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide * 4);
  for (auto _ : state) {
    FloatRGBAToBytesGLOrder(pixels, kSide, kSide, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}
BENCHMARK(BM_FloatToBytes4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// The helper layer's path: floats handed to GL one row at a time, GL clamping and converting.
void BM_UploadRowsFloat4096(benchmark::State& state) {
  if (Player() == nullptr) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  const bool mipmaps = state.range(0) != 0;
  const float* pixels = Pixels().data();
  for (auto _ : state) {
    GLuint name = CreateTexture2D(kSide, kSide, GL_RGBA, GL_FLOAT, mipmaps, GL_LINEAR, pixels, 1);
    glFinish();
    state.PauseTiming();
    glDeleteTextures(1, &name);
    state.ResumeTiming();
  }
  SetBytes(state);
}
BENCHMARK(BM_UploadRowsFloat4096)
    ->ArgName("mipmaps")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace drux
