// events_file - druxplay --events FILE: timed input for unattended runs, and its replay.
//
// One event a line, FRAME first: `FRAME tap X Y`, `FRAME drag X0 Y0 X1 Y1 FRAMES`, `FRAME msg
// TEXT`, `FRAME key escape`. FRAME counts shown frames from 0, as the screenshot numbers do: an
// event of frame F is delivered before frame F is made, so frame F is the first to show it.
// Coordinates are window pixels with the origin at the top left, inside the window the command
// line asks for. A line whose first word starts with "#" is a comment, and so is the rest of a
// tap, drag or key line from a word starting with "#"; msg takes the rest of its line as it is.
//
// Taps and drags go through the touch tracker exactly as the mouse does (move, press, moves,
// release), so the scripts get the same messages as from a hand on the mouse. A drag presses at
// (X0, Y0) in frame FRAME, moves in a straight line on each of the next FRAMES frames and
// releases at (X1, Y1) in frame FRAME + FRAMES. There is one touch: a tap or a drag while an
// earlier drag still holds it is an error. msg hands TEXT to add_msg as if it came from the
// message server; key escape ends the run before its frame, as the Escape key does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/touch_tracker.h"

namespace drux {

enum class KEventKind { kTap, kDrag, kMessage, kEscape };

struct KTimedEvent {
  KEventKind kind = KEventKind::kTap;
  int64_t frame = 0;
  int line = 0;                            // in the file, from 1
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // tap: (x0, y0); drag: from (x0, y0) to (x1, y1)
  int64_t frames = 0;                      // drag: frames from the press to the release
  std::string text;                        // msg
};

// Parses an events text for a window of width x height. False with "LINE: reason" in *error at
// the first bad line (an unknown verb, a frame before the one of the line above, a point
// outside the window, a missing or extra word, a touch over a held drag).
bool ParseEvents(std::string_view text, int32_t width, int32_t height,
                 std::vector<KTimedEvent>& events, std::string* error);

// ParseEvents on a file; false with "PATH:LINE: reason" or "PATH: reason" in *error.
bool ReadEventsFile(const std::string& path, int32_t width, int32_t height,
                    std::vector<KTimedEvent>& events, std::string* error);

// Delivers parsed events frame by frame.
class KEventReplay {
 public:
  KEventReplay(std::vector<KTimedEvent> events, int32_t width, int32_t height);

  // Delivers everything due before frame `frame` (the frames come in order, from 0). True
  // when an Escape is due: the run ends without making this frame.
  bool BeforeFrame(int64_t frame);

 private:
  void Touch(int32_t x, int32_t y, bool down);
  void StepDrag(int64_t frame);

  std::vector<KTimedEvent> events_;
  size_t next_ = 0;
  const KTimedEvent* drag_ = nullptr;  // the drag that holds the touch
  KTouchInput touch_;
};

}  // namespace drux
