// profile - what each operator costs while the player runs (druxplay --profile, --profile-json,
// --hud), fed by the engine's execute hooks.
//
// Every operator is counted under its diagnostic name ("logo glow #17") and its class: its
// executions, the main thread's time in its execute routine (CPU) and the graphics card's time
// on the GL work it issued (GPU, GL timer queries read a few frames late so that measuring never
// waits; absent on a driver without them). CPU time includes any wait for the card that a
// routine runs into, so the two columns are reported apart and never summed into one time; an
// operator's cost, which orders the tables, is the larger of the two.
//
// Timing the card cuts the frame's GL work into one batch per operator, which slows that frame:
// only every fourth frame of play is timed on the card, an operator's GPU time per execution is
// the mean over its timed executions (its total the mean times all its executions), and the
// frame times leave the timed frames out. Frame times run from one finished frame to the next:
// loading is not part of them.
//
// At exit Print lists the frame median, 95th percentile and longest frame, the ten costliest
// operators, then every class; WriteJson writes the same with every operator. DrawHud draws the
// frames per second, the 95th percentile and the three costliest operators of the last half
// second over the picture.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "gl/gpu_timer.h"

namespace drux {

class KOperator;

struct KOperatorProfile {
  std::string name;       // KOperator::DiagnosticName
  std::string className;  // "?" for an operator without a class
  int64_t executions = 0;
  double cpuSeconds = 0;
  int64_t gpuExecutions = 0;  // executions timed on the card
  double gpuSeconds = 0;      // their time
  // The current HUD period's share (reset every half second).
  double periodCpu = 0, periodGpu = 0;
  int64_t periodRuns = 0, periodGpuRuns = 0;
  // The card's time of all executions, from the mean of the timed ones.
  double GpuTotal() const {
    return gpuExecutions > 0
               ? gpuSeconds / static_cast<double>(gpuExecutions) * static_cast<double>(executions)
               : 0;
  }
  double Cost() const { return cpuSeconds > GpuTotal() ? cpuSeconds : GpuTotal(); }
};

struct KClassProfile {
  int64_t executions = 0;
  double seconds = 0;     // CPU
  double gpuSeconds = 0;  // GPU
};

struct KFrameFigures {
  size_t count = 0;
  double medianMs = 0, p95Ms = 0, longestMs = 0;
};

class KProfile {
 public:
  ~KProfile();
  // Installs the engine's execute hooks (replacing any others); with `gpu`, GL work is timed too
  // where the driver has timer queries (needs the context current).
  void Install(bool gpu = true);
  void Uninstall();
  // The bookkeeping of one execution, as the hooks call it.
  void Starting(const KOperator& op);
  void Finished(const KOperator& op, double seconds);
  // Called as each frame is finished, before it is presented.
  void FramePresented();

  // Whether GPU times are measured (after Install, once the context has answered).
  bool HasGpuTimes() const { return gpu_; }
  // Operators, costliest first (GPU results still in flight are waited for first).
  std::vector<KOperatorProfile> Operators();
  std::map<std::string, KClassProfile> Classes();
  KFrameFigures Frames() const;

  void Print(std::FILE* out, int64_t frames, double wallSeconds);
  // False, with the reason, when the file cannot be written.
  bool WriteJson(const std::string& path, int64_t frames, double wallSeconds, std::string* error);
  // The HUD lines (fps and 95th percentile, then up to three operators) and their drawing over
  // the current frame buffer of `width` x `height` pixels.
  const std::vector<std::string>& HudLines() const { return hudLines_; }
  void DrawHud(int width, int height) const;

 private:
  uint32_t IndexOf(const KOperator& op);
  void CollectGpu(bool wait);
  void UpdateHud(std::chrono::steady_clock::time_point now);

  std::vector<KOperatorProfile> ops_;
  // An operator's entry by address; a reload may hand the address to another operator, so the
  // entry's class and position are checked (and the name looked up again when they differ).
  struct KKnown {
    uint32_t index;
    const void* cls;
    int32_t projectIndex;
  };
  std::unordered_map<const KOperator*, KKnown> byAddress_;
  std::map<std::string, uint32_t> byName_;
  KGpuTimer gpuTimer_;
  bool gpu_ = false;
  bool timeGpu_ = false;   // this frame's executions are timed on the card
  bool timedNow_ = false;  // the execution under way is
  int64_t playedFrames_ = 0;
  bool installed_ = false;

  std::vector<double> frameMs_;
  std::deque<double> recentMs_;  // the last frames, for the HUD's percentile
  std::chrono::steady_clock::time_point lastPresent_, periodStart_;
  int64_t periodFrames_ = 0;
  bool presented_ = false;
  std::vector<std::string> hudLines_;
  bool hudFigures_ = false;  // the lines hold figures (not the placeholder)
};

}  // namespace drux
