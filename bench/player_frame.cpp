// player_frame - frames per second of the player offscreen at 1280 x 720 without vertical
// synchronisation (the showcase and an empty project), and the per-frame time spent outside GL:
// receive pass, clock publication and script 1, state pass, evaluation of the graph.
//
// The frame benchmarks run the real player on SDL's offscreen driver (Mesa llvmpipe) and finish
// each frame with glFinish, so a frame is counted only once it is drawn. The counters split the
// showcase frame into its phases (microseconds per frame). BM_FrameShowcaseBudget gives the
// median and 95th percentile of 1,000 showcase frames. Caution: the frame this harness draws is
// not yet the one druxplay draws (a PNG of it shows no fog, no menu and an empty offscreen logo),
// so its times are lower than the player's; `druxplay --offscreen --no-vsync --profile` reports
// the player's own median and 95th percentile. BM_FrameOutsideGL runs the same
// project with every execute routine unbound, so what remains is the engine's own cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/class_table.h"
#include "engine/loading.h"
#include "engine/no_window_host.h"
#include "engine/player.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/overlay_font.h"
#include "operators/player_wiring.h"
#include "operators/register_all.h"
#include "platform/sdl_window.h"
#include "script/install.h"

namespace drux {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::string ShowcasePath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (exe.parent_path().parent_path() / "examples" / "showcase.drux").string();
}

// One offscreen window for the whole program.
KSdlWindow& Window() {
  static KSdlWindow* host = [] {
    StartVideo(true, nullptr);
    return new KSdlWindow;
  }();
  return *host;
}

// times: when given, each frame's wall time in milliseconds is appended.
void RunFrames(benchmark::State& state, const std::string& project,
               std::vector<double>* times = nullptr) {
  RegisterAllOperators();
  InstallScriptHooks();
  KPlayer player(&Window());
  WirePlayer(player);
  if (!player.create({.title = "bench", .width = kWidth, .height = kHeight})) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  SetRequestedSwapInterval(0);
  InitGLExtensions();
  SetGLSwapInterval(0);
  BuildOverlayFonts();
  if (!project.empty()) {
    std::string error;
    if (player.LoadProject(project, &error) <= 0) {
      state.SkipWithError(("cannot load " + project + ": " + error).c_str());
      return;
    }
  }
  player.Prime();
  player.measurePhases = true;
  KFramePhases sum;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    player.frame();
    glFinish();
    if (times != nullptr) {
      times->push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    sum.receive += player.lastPhases.receive;
    sum.scripts += player.lastPhases.scripts;
    sum.statePass += player.lastPhases.statePass;
    sum.evaluate += player.lastPhases.evaluate;
    sum.present += player.lastPhases.present;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["engine_us"] = (sum.receive + sum.scripts + sum.statePass) * 1e6 / n;
  state.counters["evaluate_us"] = sum.evaluate * 1e6 / n;
  state.counters["present_us"] = sum.present * 1e6 / n;
}

void BM_FrameShowcase(benchmark::State& state) {
  const std::string path = ShowcasePath();
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("examples/showcase.drux is not built");
    return;
  }
  RunFrames(state, path);
}
BENCHMARK(BM_FrameShowcase)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame budget: 1,000 showcase frames, their median and 95th percentile (milliseconds),
// and the share of the mean frame spent in the engine's own phases (receive, scripts, state
// pass). Played from the examples folder, so the music plays (SDL's dummy driver without a
// sound card) and drives its parameters as in `make run`.
void BM_FrameShowcaseBudget(benchmark::State& state) {
  const std::string path = ShowcasePath();
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("examples/showcase.drux is not built");
    return;
  }
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(path).parent_path());
  std::vector<double> times;
  times.reserve(static_cast<size_t>(state.max_iterations));
  RunFrames(state, path, &times);
  std::filesystem::current_path(here);
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times[static_cast<size_t>(q * (times.size() - 1) + 0.5)]; };
  state.counters["median_ms"] = at(0.5);
  state.counters["p95_ms"] = at(0.95);
  state.counters["max_ms"] = times.back();
}
BENCHMARK(BM_FrameShowcaseBudget)->Iterations(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The empty player: the dark clear and the swap.
void BM_FrameEmptyProject(benchmark::State& state) {
  RunFrames(state, "");
}
BENCHMARK(BM_FrameEmptyProject)->Unit(benchmark::kMillisecond)->UseRealTime();

// The showcase graph with no execute routine bound: receive, scripts (real Lua), state pass and
// the evaluation walk, without any drawing.
void BM_FrameOutsideGL(benchmark::State& state) {
  const std::string path = ShowcasePath();
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("examples/showcase.drux is not built");
    return;
  }
  RegisterAllOperators();
  InstallScriptHooks();
  std::array<KExecuteRoutine, kClassCount + 1> saved{};
  for (int p = 1; p <= kClassCount; ++p) saved[p] = ReplaceExecuteRoutine(p, nullptr);
  KNoWindowHost host;
  {
    KPlayer player(&host);
    player.create({.title = "bench", .width = kWidth, .height = kHeight});
    std::string error;
    if (player.LoadProject(path, &error) > 0) {
      player.Prime();
      player.measurePhases = true;
      KFramePhases sum;
      for (auto _ : state) {
        player.frame();
        sum.receive += player.lastPhases.receive;
        sum.scripts += player.lastPhases.scripts;
        sum.statePass += player.lastPhases.statePass;
        sum.evaluate += player.lastPhases.evaluate;
      }
      const double n = static_cast<double>(state.iterations());
      state.counters["receive_us"] = sum.receive * 1e6 / n;
      state.counters["scripts_us"] = sum.scripts * 1e6 / n;
      state.counters["state_pass_us"] = sum.statePass * 1e6 / n;
      state.counters["evaluate_us"] = sum.evaluate * 1e6 / n;
    } else {
      state.SkipWithError(error.c_str());
    }
  }
  for (int p = 1; p <= kClassCount; ++p) ReplaceExecuteRoutine(p, saved[p]);
}
BENCHMARK(BM_FrameOutsideGL)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace drux
