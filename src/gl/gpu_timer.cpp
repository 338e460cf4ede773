// gpu_timer - see gpu_timer.h.
#include "gl/gpu_timer.h"

#include <GL/glext.h>

#include <cstring>
#include <string_view>

#include "gl/extensions.h"
#include "platform/sdl_window.h"

namespace drux {

namespace {

// Resolved here rather than in the extension table: profiling is optional, and a driver without
// timer queries is no reason for the player to warn.
PFNGLGENQUERIESPROC pGenQueries = nullptr;
PFNGLDELETEQUERIESPROC pDeleteQueries = nullptr;
PFNGLBEGINQUERYPROC pBeginQuery = nullptr;
PFNGLENDQUERYPROC pEndQuery = nullptr;
PFNGLGETQUERYOBJECTIVPROC pGetQueryObjectiv = nullptr;
PFNGLGETQUERYOBJECTUI64VPROC pGetQueryObjectui64v = nullptr;

// Reads the extension string and resolves all six query entry points. Returns true only when
// GL_ARB_timer_query is listed and every pointer resolved; a null extension string counts as
// unavailable.
bool LookUp() {
  const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (list == nullptr || !FindWholeWord(list, "GL_ARB_timer_query")) return false;
  auto get = [](const char* name) { return GLProcAddress(name); };
  pGenQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(get("glGenQueries"));
  pDeleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(get("glDeleteQueries"));
  pBeginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(get("glBeginQuery"));
  pEndQuery = reinterpret_cast<PFNGLENDQUERYPROC>(get("glEndQuery"));
  pGetQueryObjectiv = reinterpret_cast<PFNGLGETQUERYOBJECTIVPROC>(get("glGetQueryObjectiv"));
  pGetQueryObjectui64v =
      reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(get("glGetQueryObjectui64v"));
  // Pointers that did resolve stay set on failure, but Available() then reports false, so no
  // caller reaches them.
  return pGenQueries && pDeleteQueries && pBeginQuery && pEndQuery && pGetQueryObjectiv &&
         pGetQueryObjectui64v;
}

}  // namespace

KGpuTimer::~KGpuTimer() {
  Release();
}

bool KGpuTimer::Available() {
  // The lookup runs once: state_ caches 1 or -1, so later calls never ask GL again.
  if (state_ == 0) state_ = LookUp() ? 1 : -1;
  return state_ > 0;
}

void KGpuTimer::Begin(uint32_t tag) {
  // A Begin while a stretch is open returns at once, and its tag is never recorded.
  if (open_ || !Available()) return;
  GLuint query = 0;
  // Query names handed back by Collect or Release wait in free_ and are reused before any new name
  // is generated.
  if (!free_.empty()) {
    query = free_.back();
    free_.pop_back();
  } else {
    pGenQueries(1, &query);
  }
  glFlush();
  pBeginQuery(GL_TIME_ELAPSED, query);
  // The wall-clock start taken here is what Collect later compares the card's result against.
  pending_.push_back({query, tag, std::chrono::steady_clock::now()});
  open_ = true;
}

void KGpuTimer::End() {
  if (!open_) return;
  pEndQuery(GL_TIME_ELAPSED);
  glFlush();
  open_ = false;
}

void KGpuTimer::Collect(const std::function<void(uint32_t, uint64_t)>& sink, bool wait) {
  // Nothing is collected until Available() has succeeded. End() closes a stretch still open so
  // that its query can finish.
  if (state_ <= 0) return;
  End();
  if (wait && !pending_.empty()) glFinish();
  // Results become available in the order the queries ended: the first that is not ready ends
  // the walk.
  while (!pending_.empty()) {
    const KStretch s = pending_.front();
    GLint ready = 0;
    pGetQueryObjectiv(s.query, GL_QUERY_RESULT_AVAILABLE, &ready);
    // Without wait, the walk stops at the first result that is not ready. With wait, the glFinish
    // above has made every result available.
    if (ready == 0 && !wait) break;
    GLuint64 ns = 0;
    pGetQueryObjectui64v(s.query, GL_QUERY_RESULT, &ns);
    const auto since = std::chrono::steady_clock::now() - s.begun;
    if (ns > static_cast<GLuint64>(std::chrono::nanoseconds(since).count())) ns = 0;
    pending_.pop_front();
    // The name goes back to free_ for the next Begin.
    free_.push_back(s.query);
    sink(s.tag, ns);
  }
}

void KGpuTimer::Release() {
  if (state_ <= 0) return;
  End();
  for (const KStretch& s : pending_) free_.push_back(s.query);
  pending_.clear();
  // Names are deleted only while GLInitialised() holds; free_ is emptied either way.
  if (!free_.empty() && GLInitialised()) {
    pDeleteQueries(static_cast<GLsizei>(free_.size()), free_.data());
  }
  free_.clear();
}

}  // namespace drux
