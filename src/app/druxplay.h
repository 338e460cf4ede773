// druxplay - the entry routine: discovery, command line, window, loading display, main loop.
//
// Exit status: 0 after a close or quit (and after --frames N frames), 27 after Escape, 1 with
// a one-line reason on standard error for a rejected command line, a project that cannot be
// opened or does not load, no display (without --offscreen), or no window / GL context. A
// declined fullscreen fallback ends with 0: the user chose not to go on, which is no failure. A
// recording (--record) that cannot start ends with 1 before the first frame; one ended by SIGINT,
// SIGTERM or SIGHUP is finished first and ends with 128 + the signal. Outside a recording SIGHUP
// reloads the project between two frames, and SIGINT and SIGTERM end the loop as a close does
// (SDL turns them into a quit event). --check loads and checks the project without a window and
// exits with 0 or 1 (app/check.h). An --events file that cannot be read or is wrong ends with 2
// before the window opens; its `key escape` ends like Escape.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace drux {

class KPlayer;
class KSdlWindow;

inline constexpr int kEscapeCode = 27;
inline constexpr int kExitBadEvents = 2;  // an --events file that cannot be read or is wrong

int RunDruxplay(const std::vector<std::string>& args);

struct KLoopOptions {
  int32_t touchWidth = 0;  // the command line's window size, for the touch scaling
  int32_t touchHeight = 0;
  uint32_t maxFrames = 0;               // 0: until quit, close or Escape
  std::function<bool()> stopRequested;  // checked after every frame
  // Runs before frame `frame` (from 0) is made, once the waiting events are taken; true ends the
  // loop as Escape does, without that frame.
  std::function<bool(int64_t frame)> beforeFrame;
  bool mouseTouches = true;  // false: the window's mouse does not reach the touch tracker
};

struct KLoopResult {
  int exitCode = 0;  // the key code of the event that ended the loop (27 for Escape), else 0
  int64_t frames = 0;
};

// The message loop: take one event without waiting; every event updates the touch record and
// runs the touch tracker (unless the mouse is left out); quit, close and Escape end the loop
// undispatched; size changes go to the player. With no event waiting, beforeFrame and one frame,
// then stop on a recorded quit request.
KLoopResult RunMainLoop(KPlayer& player, KSdlWindow& host, const KLoopOptions& options);

}  // namespace drux
