// touch_tracker - scaling, the tap/drag state machine and delivery (see touch_tracker.h).
#include "script/touch_tracker.h"

#include <cmath>
#include <cstdio>

#include "script/script_host.h"

namespace drux {

namespace {

// x * 4096 / size in integer arithmetic, truncated toward zero. A zero size (a window given
// as 0 pixels) scales to 0 instead of dividing by zero.
int32_t Scale(int32_t v, int32_t size) {
  // Example: x 512 in a 1024-pixel window gives 512 * 4096 / 1024 = 2048. The product is taken in
  // 64 bits, so pixel values too large for v * 4096 to fit in 32 bits still scale correctly.
  if (size == 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(v) * 4096 / size);
}

std::string TapMessage(const char* f0, int32_t x, int32_t y) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "DEST[0201]SRC[0903]MSG[REQ_TOUCH_ACTION]PARAM[MODE[TAP]F0[%s]F0X[%d]F0Y[%d]]*", f0,
                x, y);
  return buf;
}

std::string DragMessage(const char* f0, int32_t x, int32_t y, int32_t sx, int32_t sy) {
  char buf[200];
  std::snprintf(
      buf, sizeof buf,
      "DEST[0201]SRC[0903]MSG[REQ_TOUCH_ACTION]PARAM[MODE[DRAG]F0[%s]F0X[%d]F0Y[%d]SX[%d]SY[%d]]*",
      f0, x, y, sx, sy);
  return buf;
}

}  // namespace

// A release while touching still sends a TAP with F0 "0", and a release while dragging sends a
// last DRAG with F0 "0", so scripts always see the button come up.
std::optional<std::string> StepTouch(KTouchMemory& m, const KTouchInput& in) {
  int32_t x = Scale(in.x, in.width);
  int32_t y = Scale(in.y, in.height);
  const char* f0 = in.leftDown ? "1" : "0";
  switch (m.state) {
    case KTouchState::kIdle:
      if (!in.leftDown) return std::nullopt;
      m.startX = x;
      m.startY = y;
      m.state = KTouchState::kTouching;
      return TapMessage(f0, x, y);
    case KTouchState::kTouching:
      if (!in.leftDown) {
        m.state = KTouchState::kIdle;
      } else {
        // The subtraction is done in 64 bits before converting, so it cannot overflow. Example:
        // start (100,100), now (140,130): distance 50, not over the threshold, still touching; at
        // (141,130) it is about 50.8, a drag.
        float dx = static_cast<float>(int64_t{m.startX} - x);
        float dy = static_cast<float>(int64_t{m.startY} - y);
        if (std::sqrt(dx * dx + dy * dy) > kDragThreshold) m.state = KTouchState::kDragging;
      }
      return TapMessage(f0, x, y);
    case KTouchState::kDragging:
      if (!in.leftDown) m.state = KTouchState::kIdle;
      return DragMessage(f0, x, y, m.startX, m.startY);
  }
  // Reached only for a state value outside the three enumerators.
  return std::nullopt;
}

void KTouchTracker::track(const KTouchInput& input) {
  // The message reaches add_msg as a string argument through CallScriptFunction, which also logs
  // any script error.
  if (auto message = StepTouch(memory_, input)) CallScriptFunction("add_msg", *message);
}

KTouchTracker& TouchTracker() {
  static KTouchTracker tracker;
  return tracker;
}

}  // namespace drux
