// text_bench - outline-font build time per face and tessellation, a 1,000-row list frame on the
// offscreen Mesa context, and one particle step of 10,000 particles.
//
// Font builds are the CPU half (outlines, flattening, tessellation, extrusion: what a first use
// of a face costs before its lists are compiled). The particle step checks its result against a
// plain copy of the step each run, so a faster step that changes the numbers fails loudly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/player.h"
#include "foundation/crand.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "mesh/object_draw.h"
#include "operators/player_wiring.h"
#include "platform/sdl_window.h"
#include "render/core/material.h"
#include "text/font3d.h"
#include "text/list_object.h"
#include "text/particles.h"

namespace drux {
namespace {

// [SECTION] Font builds

void BM_FontBuild(benchmark::State& state) {
  const char* face = FontFaceForIndex(static_cast<int>(state.range(0)));
  const float tesselation = static_cast<float>(state.range(1));
  const float extrusion = state.range(2) != 0 ? 0.2f : 0.0f;
  size_t triangles = 0;
  for (auto _ : state) {
    KFont3D font(face, false, false, DeviationFromTesselation(tesselation), extrusion);
    triangles = 0;
    for (const KGlyphMesh& m : font.meshes) triangles += m.TriangleCount();
    benchmark::DoNotOptimize(triangles);
  }
  state.SetLabel(std::string(face) + ", " + std::to_string(triangles) + " triangles");
}
// Arial, Times New Roman, Courier New at Tesselation 0 (straight chords), 3, 10 and 30; flat and
// extruded.
BENCHMARK(BM_FontBuild)
    ->ArgsProduct({{0, 1, 2}, {0, 3, 10, 30}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// [SECTION] List frame

KSdlWindow& Window() {
  static KSdlWindow* host = [] {
    StartVideo(true, nullptr);
    return new KSdlWindow;
  }();
  return *host;
}

void BM_ListFrame1000Rows(benchmark::State& state) {
  KPlayer player(&Window());
  WirePlayer(player);
  if (!player.create({.title = "bench", .width = 1280, .height = 720})) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  InitGLExtensions();
  KListObject list;
  list.visibleElements = 1000;
  list.offset = {0, -0.72f, 0, 0};
  list.scrollVector = {0, 1, 0, 0};
  list.hoverPos = 10.5f;
  list.selectionPos = 20;
  for (KListTextStyle& s : list.styles) {
    s.size = 0.6f;
    s.tracking = s.leading = 0;
    s.styleBits = 0;
    s.deviation = DeviationFromTesselation(3);
  }
  list.elements[0] = {{0, 0, 0, 0}, {0.7f, 0.7f, 0.7f, 1}, 1};
  list.elements[1] = {{30, 0, 0, 0}, {0.4f, 0.8f, 0.4f, 1}, 3};
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += "Item number " + std::to_string(i) + "|" + std::to_string(i * 7) + "\r\n";
  list.SetItems(text);
  ObjectDefaultMaterial().lightMode = 0;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 40, -720 * 0.72f, 2, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  list.Draw(nullptr, 0, false, 0);  // fonts and display lists built outside the timing
  glFinish();
  for (auto _ : state) {
    list.scrollPos += 0.01f;
    glClear(GL_COLOR_BUFFER_BIT);
    list.Draw(nullptr, 0, false, 0);
    glFinish();
  }
  state.SetLabel("2000 cells of text, 1280x720 llvmpipe");
}
BENCHMARK(BM_ListFrame1000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

// [SECTION] Particle step

// The step as described, kept plain: the reference the benchmarked step must equal bit for bit.
void ReferenceStep(KParticleSlot& s, int count) {
  for (int i = 0; i < count; ++i) {
    float* p = s.b[static_cast<size_t>(i)].position;
    for (int k = 0; k < 100; ++k) {
      const float x = p[0], y = p[1], z = p[2];
      p[0] = x + (-10.0f * x + 10.0f * y) * 0.0001f;
      p[1] = y + (28.0f * x - y - x * z) * 0.0001f;
      p[2] = z + (-2.0f * z + x * y) * 0.0001f;
    }
  }
  for (int i = 0; i < count; ++i) {
    KParticle& a = s.a[static_cast<size_t>(i)];
    a.strength = s.b[static_cast<size_t>(i)].strength;
    const float f = a.strength * 0.0001f * 0.0001f;
    for (int k = 0; k < 3; ++k) {
      a.spring[k] = (a.position[k] - s.b[static_cast<size_t>(i)].position[k]) * -0.01f;
      const float v = a.position[k] - a.previous[k];
      a.previous[k] = a.position[k];
      a.position[k] = a.position[k] + v + a.spring[k] * f;
    }
  }
}

// Argument: the instruction set (0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512); the player takes the
// widest the processor has.
void BM_ParticleStep10000(benchmark::State& state) {
  const auto kind = static_cast<KParticleStepKind>(state.range(0));
  if (!ParticleStepSupported(kind)) {
    state.SkipWithError("this processor lacks the instruction set");
    return;
  }
  CRandSeed(1);
  KParticleSlot& slot = ParticleSlot(0);
  InitialiseParticles(slot, kParticleCapacity);
  auto reference = std::make_unique<KParticleSlot>(slot);
  for (auto _ : state) {
    StepParticlesWith(kind, slot, kParticleCapacity);
    benchmark::ClobberMemory();
  }
  // Outside the timed loop: the reference replays every step the loop ran.
  for (int64_t i = 0; i < state.iterations(); ++i) ReferenceStep(*reference, kParticleCapacity);
  if (std::memcmp(reference.get(), &slot, sizeof(KParticleSlot)) != 0)
    state.SkipWithError("step result differs from the reference step");
  state.SetItemsProcessed(state.iterations() * kParticleCapacity);
}
BENCHMARK(BM_ParticleStep10000)->DenseRange(0, 3)->ArgName("isa")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drux
