// touch_tracker - KTouchTracker: mouse input turned into the touch service's TAP/DRAG messages.
//
// The window reports the mouse position in client pixels and the left button; positions are
// scaled to a 4096 x 4096 touch surface using the window size given on the command line. A
// press starts a touch, a move of more than 50 scaled units turns it into a drag, a release
// ends either. Messages go straight to the scripts' add_msg (with their closing "*"), as a
// string argument. The state machine is a pure function so it can be checked without Lua.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace drux {

// What the main loop keeps from the window's mouse events.
struct KTouchInput {
  int32_t x = 0;  // client pixels, last mouse-move position
  int32_t y = 0;
  bool leftDown = false;
  int32_t width = 0;  // window size from the command line
  int32_t height = 0;
};

enum class KTouchState { kIdle, kTouching, kDragging };

struct KTouchMemory {
  KTouchState state = KTouchState::kIdle;
  int32_t startX = 0;
  int32_t startY = 0;
};

inline constexpr float kDragThreshold = 50.0f;  // scaled units; strictly greater starts a drag

// One step: the message this input produces (none in idle without a press), and the new state.
std::optional<std::string> StepTouch(KTouchMemory& memory, const KTouchInput& input);

class KTouchTracker {
 public:
  // Called once for every window event; delivers a produced message to add_msg at once.
  void track(const KTouchInput& input);
  const KTouchMemory& memory() const { return memory_; }
  void reset() { memory_ = {}; }

 private:
  KTouchMemory memory_;
};

KTouchTracker& TouchTracker();

}  // namespace drux
