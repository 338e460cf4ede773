// gpu_timer - KGpuTimer, the time the graphics card spends on stretches of GL work, measured with
// GL_TIME_ELAPSED queries (GL_ARB_timer_query).
//
// Results are read late: a query's result is asked for only once GL says it is available, so
// measuring never waits for the card. Each stretch carries a tag chosen by the caller (the profile
// uses an operator's index) and its result comes back with it. Stretches may not nest: GL allows
// one elapsed-time query at a time. Without the extension Available() is false and Begin/End do
// nothing.
//
// Each stretch is flushed at both ends. Mesa's software rasteriser records a query's start and
// end on its raster threads as they reach them in the batch, so a stretch sharing a batch with
// other work would be given that work's time too; flushed, the batch is its own. A result longer
// than the wall time from Begin to its collection cannot be true (that rasteriser answers some
// stretches without drawing so) and counts as zero.
//
// Needs the context current at every call; the query objects go with Release() or the destructor.
#pragma once

#include <GL/gl.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace drux {

class KGpuTimer {
 public:
  KGpuTimer() = default;
  ~KGpuTimer();
  KGpuTimer(const KGpuTimer&) = delete;
  KGpuTimer& operator=(const KGpuTimer&) = delete;

  // Looks the entry points up on first use: whether this context has timer queries.
  bool Available();
  // Starts a stretch (ignored while one is open).
  void Begin(uint32_t tag);
  void End();
  // Hands every finished result over as (tag, nanoseconds), oldest first; with `wait`, also the
  // ones still in flight (glFinish first).
  void Collect(const std::function<void(uint32_t tag, uint64_t nanoseconds)>& sink, bool wait);
  // Stretches measured and not yet collected.
  size_t Pending() const { return pending_.size(); }
  void Release();

 private:
  struct KStretch {
    GLuint query;
    uint32_t tag;
    std::chrono::steady_clock::time_point begun;
  };
  int state_ = 0;  // 0 not looked up, 1 available, -1 not available
  bool open_ = false;
  std::deque<KStretch> pending_;
  std::vector<GLuint> free_;
};

}  // namespace drux
