// player - GLFramework (the window-owning application base) and KPlayer (the frame driver).
//
// GLFramework creates the window in a fixed order (fullscreen question, window, context,
// resized, initialise), each step needing the one before, and reaches the platform only through
// KWindowHost, so the engine stays free of SDL and the player runs in tests with a fake host.
// KPlayer owns the loaded project and the clock; each frame() runs the receive pass, publishes
// the clock to the scripts, runs script 1, the state pass, evaluates the main operator and
// presents. Scripts, messages and the state pass are reached through EngineHooks().
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/project.h"

namespace drux {

// --- Platform seam -------------------------------------------------------------------------

enum class KBoxIcon { kWarning, kStop, kInformation };

// What GLFramework needs from the windowing system. Implemented over SDL2 in platform/.
class KWindowHost {
 public:
  virtual ~KWindowHost() = default;
  // Switches the display to the mode for a fullscreen window; false when it is not offered.
  virtual bool SwitchDisplayMode(int width, int height, int colourBits, int refreshRate) = 0;
  // Creates the window with a client area of width x height at (x, y); on success writes the
  // window's outer rectangle back.
  virtual bool CreateWindow(const std::string& title, bool fullscreen, bool borderless, int& x,
                            int& y, int& width, int& height) = 0;
  // Creates the GL context for the window and makes it current.
  virtual bool CreateContext() = 0;
  // Shows the window, raises it and gives it the keyboard focus.
  virtual void Show() = 0;
  // Restores the display mode, releases the context and destroys the window (each if present).
  virtual void Destroy() = 0;
  virtual void SwapBuffers() = 0;
  // Message boxes; each text also goes to standard error. AskYesNo is false when no box can
  // be shown: no answer is not Yes.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
  virtual void ShowBox(const std::string& caption, const std::string& text, KBoxIcon icon) = 0;
};

// --- GLFramework ---------------------------------------------------------------------------

// Why create() returned false.
enum class KCreateFailure { kNone, kDeclined, kWindow, kContext, kInitialise };

// The window create() opens: its title, position and client size, and for fullscreen the
// display mode to switch to (size, colour bits, refresh rate).
struct KWindowRequest {
  std::string title;
  int x = 0, y = 0;
  int width = 0, height = 0;
  int colourBits = 32;
  int refreshRate = 60;
  bool fullscreen = false;
  bool borderless = false;
};

class GLFramework {
 public:
  explicit GLFramework(KWindowHost* host) : host_(host) {}
  virtual ~GLFramework();
  GLFramework(const GLFramework&) = delete;
  GLFramework& operator=(const GLFramework&) = delete;

  bool create(const KWindowRequest& request);
  void closeDown();
  bool quitRequested() const { return quitRequested_; }
  // The window procedure's part: a size change (client size) and a close request.
  void OnSize(int clientWidth, int clientHeight);
  void OnClose() { quitRequested_ = true; }
  // Presents the back buffer. beforePresent (screenshots) sees the finished frame first.
  void SwapBuffers();
  std::function<void()> beforePresent;
  // Sets the clear colour (r, g, b, 0) and clears colour and depth. The engine has no GL of
  // its own; the application installs the GL call.
  std::function<void(float r, float g, float b)> clearColorDepth;

  virtual bool initialise() = 0;
  virtual void frame() = 0;
  virtual void resized() = 0;

  bool fullscreen = false;
  bool borderless = false;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t colourBits = 0;
  KCreateFailure createFailure = KCreateFailure::kNone;

 protected:
  KWindowHost* host_ = nullptr;  // not owned
  bool quitRequested_ = false;
  bool open_ = false;
};

// --- KPlayer -------------------------------------------------------------------------------

// Per-frame phase durations in seconds, filled when KPlayer::measurePhases is set.
struct KFramePhases {
  double receive = 0;    // receive pass
  double scripts = 0;    // clock publication and script 1
  double statePass = 0;  // state pass including the channel advance
  double evaluate = 0;   // EvaluateIfNeeded(main), drawing included
  double present = 0;    // swap (and the screenshot hook)
};

class KPlayer : public GLFramework {
 public:
  explicit KPlayer(KWindowHost* host);
  ~KPlayer() override;

  // Loads a project (KProject's loader), then restarts the clock. Returns the operator count;
  // on failure 0, with the reason in *error when given.
  int LoadProject(const std::string& path, std::string* error = nullptr);
  void Prime();
  void frame() override;
  bool initialise() override { return true; }
  void resized() override {
    if (height == 0) height = 1;
  }
  void RunChunk(std::string_view text);

  // Clock. With a fixed step the player time of frame k (counted from 0 after priming) is
  // k / fps, so frames are reproducible; otherwise it is measured.
  void RestartClock();
  void SetFixedFps(double fps) { fixedFps_ = fps; }
  float ReadTime();
  float time() const { return time_; }
  int64_t frameNumber() const { return frameNumber_; }

  KProject& project() { return project_; }
  int operatorCount() const { return static_cast<int>(project_.operators.size()); }

  // Publishes the frame's time to the scripts: sets the process-wide player time and runs
  // "druxtime=%f". The script subsystem installs its routine; unset, the chunk runs through
  // RunChunk.
  std::function<void(float now)> publishTime;

  bool measurePhases = false;
  KFramePhases lastPhases;

 private:
  void FrontHalf(float now);  // steps 2..6 of a frame
  void EmptyFrame();
  int NextClearRandom();

  KProject project_;
  std::chrono::steady_clock::time_point clockStart_;
  double fixedFps_ = 0;
  int64_t frameNumber_ = 0;
  float time_ = 0;
  uint32_t clearRandom_ = 1;  // the C library generator's state behind the empty-frame colour
};

}  // namespace drux
