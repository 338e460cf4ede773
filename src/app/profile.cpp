// profile - see profile.h.
//
// Sections: [Recording] [Figures] [Report] [HUD]
#include "app/profile.h"

#include "gl/gl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/hooks.h"
#include "engine/operator.h"
#include "gl/extensions.h"
#include "gl/overlay.h"
#include "gl/overlay_font.h"

namespace drux {

namespace {

// Print's operator table stops at this many rows; the class table and the JSON list have no such
// limit.
constexpr size_t kTopTen = 10;
constexpr size_t kHudOperators = 3;
constexpr size_t kRecentFrames = 120;  // the HUD's percentile window
constexpr double kHudPeriod = 0.5;     // seconds between HUD updates
// UpdateHud waits for this many frames before its first figures, then for kHudPeriod seconds
// before each later update.
constexpr int64_t kFirstHudFrames = 10;
constexpr int64_t kGpuEvery = 4;  // one frame in this many is timed on the card

// The q-quantile of sorted values, nearest rank.
double Quantile(const std::vector<double>& sorted, double q) {
  // Nearest rank: the index q*(n-1) is rounded by adding 0.5 and truncating, so with 5 values q
  // 0.5 gives 2.5, which is index 2, and q 0.95 gives 4.3, which is index 4 (the largest). The
  // vector must hold at least one value.
  return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5)];
}

double PerRun(double seconds, int64_t runs) {
  // Microseconds per run, e.g. 0.003 s over 6 runs gives 500. Zero runs give 0 instead of a
  // division by zero.
  return runs > 0 ? seconds * 1e6 / static_cast<double>(runs) : 0;
}

}  // namespace

// [SECTION] Recording ---------------------------------------------------------------------------

KProfile::~KProfile() {
  // The hooks hold lambdas that capture this, so they are cleared before the object goes away.
  if (installed_) Uninstall();
}

void KProfile::Install(bool gpu) {
  // GPU timing needs both the caller's request and timer queries from the driver. Otherwise gpu_
  // stays false, and no frame or execution is ever timed on the card.
  gpu_ = gpu && gpuTimer_.Available();
  // Both hooks capture this, so the profile must stay at its address until Uninstall.
  EngineHooks().executeStarting = [this](const KOperator& op) { Starting(op); };
  EngineHooks().executeObserver = [this](const KOperator& op, double s) { Finished(op, s); };
  installed_ = true;
}

void KProfile::Uninstall() {
  EngineHooks().executeStarting = nullptr;
  EngineHooks().executeObserver = nullptr;
  installed_ = false;
}

uint32_t KProfile::IndexOf(const KOperator& op) {
  const void* cls = op.Class();
  auto found = byAddress_.find(&op);
  // The address cache counts only while class and project position still match. Otherwise the
  // lookup falls through to the name.
  if (found != byAddress_.end() && found->second.cls == cls &&
      found->second.projectIndex == op.projectIndex)
    return found->second.index;
  // First seen here (or an address reused after a reload): by name, so that a reloaded operator
  // goes on in its old entry.
  KOperatorProfile entry;
  entry.name = op.DiagnosticName();
  entry.className = op.Class() != nullptr ? op.Class()->name : "?";
  // Name and class together form the key. Two operators with the same diagnostic name and class
  // share one entry, while the same name under another class gets its own.
  const std::string key = entry.name + '\n' + entry.className;
  // The would-be index is ops_.size(), so a new entry pushed just below lands exactly there. An
  // existing key hands back its old index instead.
  auto [at, added] = byName_.try_emplace(key, static_cast<uint32_t>(ops_.size()));
  if (added) ops_.push_back(std::move(entry));
  // The address is always re-cached, so the next call for this operator takes the fast path.
  byAddress_[&op] = {at->second, cls, op.projectIndex};
  return at->second;
}

void KProfile::Starting(const KOperator& op) {
  // Decided per execution, and remembered so that Finished ends a query only when Starting began
  // one.
  timedNow_ = gpu_ && timeGpu_;
  if (timedNow_) gpuTimer_.Begin(IndexOf(op));
}

void KProfile::Finished(const KOperator& op, double seconds) {
  if (timedNow_) gpuTimer_.End();
  timedNow_ = false;
  KOperatorProfile& p = ops_[IndexOf(op)];
  ++p.executions;
  p.cpuSeconds += seconds;
  // The period fields feed only the HUD. UpdateHud clears them at each update.
  p.periodCpu += seconds;
  ++p.periodRuns;
}

void KProfile::CollectGpu(bool wait) {
  if (!gpu_) return;
  // Tags are the ops_ indices passed to Begin. The results arrive later, and a tag outside ops_ is
  // dropped.
  gpuTimer_.Collect(
      [this](uint32_t tag, uint64_t ns) {
        if (tag >= ops_.size()) return;
        const double s = static_cast<double>(ns) * 1e-9;
        ++ops_[tag].gpuExecutions;
        ops_[tag].gpuSeconds += s;
        ++ops_[tag].periodGpuRuns;
        ops_[tag].periodGpu += s;
      },
      wait);
}

void KProfile::FramePresented() {
  const auto now = std::chrono::steady_clock::now();
  // The first call has no previous present to measure from. It only starts the first HUD period.
  if (presented_) {
    const double ms = std::chrono::duration<double, std::milli>(now - lastPresent_).count();
    // A frame timed on the card ran in one batch per operator: its time is not the player's.
    if (!timeGpu_) {
      frameMs_.push_back(ms);
      recentMs_.push_back(ms);
      // Only the last 120 untimed frames feed the HUD's 95th percentile.
      if (recentMs_.size() > kRecentFrames) recentMs_.pop_front();
    }
    // Frames timed on the card still count here, so the HUD's fps covers every frame shown.
    ++periodFrames_;
  } else {
    // The first frame is where playing starts: what loading executed is no part of the HUD.
    for (KOperatorProfile& p : ops_) {
      p.periodCpu = p.periodGpu = 0;
      p.periodRuns = p.periodGpuRuns = 0;
    }
    periodStart_ = now;
  }
  // The increment runs only when gpu_ is set. Each fourth call (4, 8, …) sets timeGpu_, so the
  // executions of the next frame are timed, and the duration measured at the following call is
  // left out.
  timeGpu_ = gpu_ && ++playedFrames_ % kGpuEvery == 0;
  lastPresent_ = now;
  presented_ = true;
  // Not waiting: only results the driver already has are taken, typically from earlier frames.
  CollectGpu(false);
  UpdateHud(now);
}

// [SECTION] Figures -----------------------------------------------------------------------------

std::vector<KOperatorProfile> KProfile::Operators() {
  // Waits for queries still in flight, so the GPU totals include the last frames.
  CollectGpu(true);
  std::vector<KOperatorProfile> rows = ops_;
  // The sort is stable, so operators of equal cost (e.g. several at zero) stay in first-seen
  // order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.Cost() > b.Cost(); });
  return rows;
}

std::map<std::string, KClassProfile> KProfile::Classes() {
  CollectGpu(true);
  std::map<std::string, KClassProfile> classes;
  for (const KOperatorProfile& p : ops_) {
    KClassProfile& c = classes[p.className];
    c.executions += p.executions;
    c.seconds += p.cpuSeconds;
    // Each operator's GPU total is extrapolated from its own timed mean before being added, not
    // taken from the class's raw timed seconds.
    c.gpuSeconds += p.GpuTotal();
  }
  return classes;
}

KFrameFigures KProfile::Frames() const {
  KFrameFigures f;
  // With no measured frame, every figure stays zero, and Print leaves the frame line out.
  if (frameMs_.empty()) return f;
  // The sort works on a copy, so frameMs_ keeps its frame order and the method can stay const.
  std::vector<double> ms = frameMs_;
  std::sort(ms.begin(), ms.end());
  f.count = ms.size();
  f.medianMs = Quantile(ms, 0.5);
  f.p95Ms = Quantile(ms, 0.95);
  f.longestMs = ms.back();
  return f;
}

// [SECTION] Report ------------------------------------------------------------------------------

void KProfile::Print(std::FILE* out, int64_t frames, double wallSeconds) {
  const std::vector<KOperatorProfile> rows = Operators();
  std::fprintf(out, "druxplay profile: %lld frames in %.3f s\n", static_cast<long long>(frames),
               wallSeconds);
  const KFrameFigures f = Frames();
  if (f.count > 0) {
    std::fprintf(out,
                 "druxplay profile: frame time over %zu frames: median %.2f ms, 95th percentile "
                 "%.2f ms, longest %.2f ms\n",
                 f.count, f.medianMs, f.p95Ms, f.longestMs);
  }
  // The count shown is the smaller of ten and the number of operators, matching the rows printed.
  std::fprintf(out, "druxplay profile: the %zu costliest operators (CPU: main thread; GPU: %s)\n",
               std::min(kTopTen, rows.size()),
               gpu_ ? "GL timer queries" : "not measured, no GL timer queries");
  std::fprintf(out, "%-28s %-20s %8s %10s %10s %10s %10s\n", "operator", "class", "runs", "CPU ms",
               "CPU us/run", "GPU ms", "GPU us/run");
  for (size_t i = 0; i < rows.size() && i < kTopTen; ++i) {
    const KOperatorProfile& p = rows[i];
    std::fprintf(out, "%-28s %-20s %8lld %10.3f %10.2f", p.name.c_str(), p.className.c_str(),
                 static_cast<long long>(p.executions), p.cpuSeconds * 1e3,
                 PerRun(p.cpuSeconds, p.executions));
    if (gpu_) {
      // The ms column is the extrapolated total over all executions. The per-run column is the
      // mean over timed executions only.
      std::fprintf(out, " %10.3f %10.2f\n", p.GpuTotal() * 1e3,
                   PerRun(p.gpuSeconds, p.gpuExecutions));
    } else {
      // Dashes keep the columns aligned when nothing was measured on the card.
      std::fprintf(out, " %10s %10s\n", "-", "-");
    }
  }

  // Each call to Classes waits on the GPU queries again; by now little or nothing is left in
  // flight.
  std::map<std::string, KClassProfile> classes = Classes();
  std::vector<std::pair<std::string, KClassProfile>> byCost(classes.begin(), classes.end());
  // Classes are ordered by the larger of CPU and GPU, as Cost orders operators. The stable sort
  // keeps the map's alphabetical order among ties.
  std::stable_sort(byCost.begin(), byCost.end(), [](const auto& a, const auto& b) {
    return std::max(a.second.seconds, a.second.gpuSeconds) >
           std::max(b.second.seconds, b.second.gpuSeconds);
  });
  std::fprintf(out, "druxplay profile: every class\n");
  std::fprintf(out, "%-32s %12s %12s %12s %12s\n", "class", "executions", "total ms", "us/exec",
               "GPU ms");
  for (const auto& [name, c] : byCost) {
    std::fprintf(out, "%-32s %12lld %12.3f %12.2f", name.c_str(),
                 static_cast<long long>(c.executions), c.seconds * 1e3,
                 PerRun(c.seconds, c.executions));
    if (gpu_) {
      std::fprintf(out, " %12.3f\n", c.gpuSeconds * 1e3);
    } else {
      std::fprintf(out, " %12s\n", "-");
    }
  }
}

bool KProfile::WriteJson(const std::string& path, int64_t frames, double wallSeconds,
                         std::string* error) {
  using Json = nlohmann::ordered_json;
  Json doc;
  doc["frames"] = frames;
  doc["seconds"] = wallSeconds;
  const KFrameFigures f = Frames();
  // This block is written even with no frames, and then holds zeros.
  doc["frame_ms"] = {
      {"count", f.count}, {"median", f.medianMs}, {"p95", f.p95Ms}, {"longest", f.longestMs}};
  doc["gpu_times"] = gpu_;
  Json ops = Json::array();
  for (const KOperatorProfile& p : Operators()) {
    Json o = {{"name", p.name},
              {"class", p.className},
              {"executions", p.executions},
              {"cpu_ms", p.cpuSeconds * 1e3},
              {"cpu_us_per_execution", PerRun(p.cpuSeconds, p.executions)}};
    // Null rather than 0 lets a reader tell "not measured" from "free on the card".
    o["gpu_ms"] = gpu_ ? Json(p.GpuTotal() * 1e3) : Json(nullptr);
    o["gpu_us_per_execution"] = gpu_ ? Json(PerRun(p.gpuSeconds, p.gpuExecutions)) : Json(nullptr);
    o["gpu_executions_timed"] = p.gpuExecutions;
    ops.push_back(std::move(o));
  }
  doc["operators"] = std::move(ops);
  Json classes = Json::array();
  // Classes come in the map's alphabetical order here, unlike Print's ordering by cost.
  for (const auto& [name, c] : Classes()) {
    Json o = {{"class", name}, {"executions", c.executions}, {"cpu_ms", c.seconds * 1e3}};
    o["gpu_ms"] = gpu_ ? Json(c.gpuSeconds * 1e3) : Json(nullptr);
    classes.push_back(std::move(o));
  }
  doc["classes"] = std::move(classes);

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // Names come from the project: invalid UTF-8 is replaced rather than refused.
  if (file) file << doc.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
  // Checked after the write, so a failed open and a failed write both return false.
  if (!file) {
    if (error != nullptr) *error = std::strerror(errno);
    return false;
  }
  return true;
}

// [SECTION] HUD ---------------------------------------------------------------------------------

void KProfile::UpdateHud(std::chrono::steady_clock::time_point now) {
  const double period = std::chrono::duration<double>(now - periodStart_).count();
  // The first figures come after a few frames, then every half second.
  const bool due = hudFigures_ ? period >= kHudPeriod : periodFrames_ >= kFirstHudFrames;
  if (!due) {
    // Until figures are due, the HUD shows this placeholder. Once figures exist, an early return
    // keeps the last lines on screen.
    if (hudLines_.empty()) hudLines_.push_back("-- fps");
    return;
  }
  hudFigures_ = true;
  hudLines_.clear();
  std::vector<double> recent(recentMs_.begin(), recentMs_.end());
  std::sort(recent.begin(), recent.end());
  char line[160];
  std::snprintf(line, sizeof line, "%.1f fps  p95 %.1f ms",
                static_cast<double>(periodFrames_) / period, Quantile(recent, 0.95));
  hudLines_.push_back(line);
  std::vector<const KOperatorProfile*> costly;
  for (const KOperatorProfile& p : ops_)
    if (p.periodCpu > 0 || p.periodGpu > 0) costly.push_back(&p);
  // The card's time of the period from the mean of its timed executions.
  const auto gpu = [](const KOperatorProfile* p) {
    // The period's GPU mean is scaled by all runs of the period. For example, 2 ms over 2 timed
    // runs with 8 runs in all gives 8 ms.
    return p->periodGpuRuns > 0 ? p->periodGpu / static_cast<double>(p->periodGpuRuns) *
                                      static_cast<double>(p->periodRuns)
                                : 0.0;
  };
  const auto cost = [&](const KOperatorProfile* p) { return std::max(p->periodCpu, gpu(p)); };
  std::stable_sort(costly.begin(), costly.end(),
                   [&](const auto* a, const auto* b) { return cost(a) > cost(b); });
  // Every call after the first counts a frame before reaching here, so frames is at least one and
  // the per-frame division is defined.
  const double frames = static_cast<double>(periodFrames_);
  for (size_t i = 0; i < costly.size() && i < kHudOperators; ++i) {
    const KOperatorProfile& p = *costly[i];
    if (gpu_) {
      std::snprintf(line, sizeof line, "%s (%s)  cpu %.2f  gpu %.2f ms", p.name.c_str(),
                    p.className.c_str(), p.periodCpu * 1e3 / frames, gpu(&p) * 1e3 / frames);
    } else {
      std::snprintf(line, sizeof line, "%s (%s)  cpu %.2f ms", p.name.c_str(), p.className.c_str(),
                    p.periodCpu * 1e3 / frames);
    }
    hudLines_.push_back(line);
  }
  // Clearing the period fields and the frame count starts the next HUD period from now.
  for (KOperatorProfile& p : ops_) {
    p.periodCpu = p.periodGpu = 0;
    p.periodRuns = p.periodGpuRuns = 0;
  }
  periodStart_ = now;
  periodFrames_ = 0;
}

void KProfile::DrawHud(int width, int height) const {
  // Nothing is drawn before the first FramePresented has made lines.
  if (hudLines_.empty() || width <= 0 || height <= 0) return;
  // Whatever the last camera left: no program, texture, light, fog, depth or blending colours
  // the bitmap text; all of it comes back afterwards.
  GLint program = 0;
  // The program is saved here and restored by hand at the end; the attribute groups pushed below
  // carry the rest.
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT |
               GL_VIEWPORT_BIT | GL_TRANSFORM_BIT | GL_STENCIL_BUFFER_BIT | GL_POLYGON_BIT |
               GL_TEXTURE_BIT);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (glUseProgramObjectARB) glUseProgramObjectARB(0);
  glViewport(0, 0, width, height);
  for (GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_FOG, GL_CULL_FACE, GL_STENCIL_TEST,
                     GL_ALPHA_TEST, GL_SCISSOR_TEST})
    glDisable(cap);
  // Bitmap fragments are textured by every enabled unit.
  for (int unit = 3; unit >= 0; --unit) {
    if (glActiveTextureARB) glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
    for (GLenum cap : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP,
                       GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
      glDisable(cap);
    if (!glActiveTextureARB) break;
  }
  glLoadIdentity();
  {
    // The braces end overlay's lifetime before the matrix and attributes are popped.
    const KOverlay2D overlay(true);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // The overlay spans ±sx by ±sy units, with the shorter side at ±1. At 1920x1080, sx is about
    // 1.78, sy is 1, and one pixel is 2/1080 units.
    const float sx = std::max(aspect, 1.0f), sy = std::max(1.0f / aspect, 1.0f);
    // The glyphs have a fixed size in pixels (28 high, about 16 wide), so the layout is worked
    // out in pixels and turned into overlay units.
    const float unitsPerPixel = 2.0f * sy / static_cast<float>(height);
    const float line = 34.0f * unitsPerPixel, margin = 8.0f * unitsPerPixel;
    KOverlayFont& font = SmallOverlayFont();
    const float left = -sx + margin, top = sy - margin;
    const float bottom = top - line * static_cast<float>(hudLines_.size()) - margin;
    size_t longest = 0;
    for (const std::string& l : hudLines_) longest = std::max(longest, l.size());
    // The panel's width is estimated at 16 pixels per character of the longest line, clamped to
    // the right edge.
    const float right =
        std::min(sx, left + margin + static_cast<float>(longest) * 16.0f * unitsPerPixel);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.6f);
    // The panel reaches one margin beyond the text to the left and above, and one margin below the
    // last line.
    const KVector3 panel[4] = {{left - margin, bottom, 0},
                               {right, bottom, 0},
                               {right, top + margin, 0},
                               {left - margin, top + margin, 0}};
    DrawQuad(panel);
    glDisable(GL_BLEND);
    const float fontStep = font.lineStep;
    // The font is shared, so its line step is borrowed here and put back after printing.
    font.lineStep = line;
    font.x = left;
    // The first baseline sits 0.8 of a line below the top edge.
    font.y = top - line * 0.8f;
    for (size_t i = 0; i < hudLines_.size(); ++i) {
      font.red = font.green = font.blue = 1;
      if (i > 0) font.blue = 0.55f;  // the operators in amber under the white figures
      font.Print("%s", hudLines_[i].c_str());
    }
    font.lineStep = fontStep;
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  if (glUseProgramObjectARB) glUseProgramObjectARB(static_cast<GLhandleARB>(program));
}

}  // namespace drux
