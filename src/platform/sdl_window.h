// sdl_window - the window, its OpenGL context and its events, on SDL2.
//
// Stands in for the Win32 window, the WGL context and the message queue. The context is RGBA
// with 8 bits per channel, 24 depth and 8 stencil bits, double-buffered, compatibility
// profile 4.5 when the driver offers it. With the offscreen video driver (SDL_VIDEODRIVER=
// offscreen, or StartVideo(true)) SDL renders into an EGL pbuffer of the window's size on
// Mesa, so everything runs with no display; the pbuffer is the default frame buffer, so code
// that binds frame buffer 0 for "the screen" works unchanged.
//
// A window may be placed on a chosen display (SetDisplay): its position then counts from that
// display's top-left corner, and a fullscreen window takes that display and its modes. A
// fullscreen mode that the display does not offer is reported in one line naming the mode and
// the display, with the modes it does offer, before the fallback question.
//
// Events are mapped to what the main loop needs: quit, close, a key with its code (27 for
// Escape), mouse move and left button with client-pixel positions, size changes.
// SDL keeps the screen saver off while video runs, so a presentation left running is neither
// blanked by the screen saver nor turned off by monitor power saving.
#pragma once

#include <cstdint>
#include <string>

#include "engine/player.h"

struct SDL_Window;

namespace drux {

enum class KVideoStart {
  kOk,         // a display (or the offscreen driver, when asked for) is available
  kNoDisplay,  // only SDL's offscreen or dummy driver could start, and it was not asked for
  kFailed,     // SDL's video subsystem did not start
};

// Starts SDL's video subsystem once. `offscreen` selects the offscreen driver whatever the
// environment says. An offscreen driver chosen through SDL_VIDEODRIVER counts as asked for.
KVideoStart StartVideo(bool offscreen, std::string* error);
void StopVideo();
// True when the running video driver renders with no display.
bool VideoIsOffscreen();

// Displays the running video driver knows: at least 1 once video has started, 0 before.
int VideoDisplayCount();
// Shows or hides the mouse pointer over the player's window.
void SetMouseCursorVisible(bool visible);

// Entry point of the current GL context by name. On Mesa it is never null, even for names
// the driver does not know, so features are decided from the extension string.
void* GLProcAddress(const char* name);
// Swap interval of the current context (1: wait for the vertical retrace); false if refused.
bool SetGLSwapInterval(int interval);

enum class KWindowEventKind {
  kNone,
  kQuit,
  kClose,
  kKeyDown,
  kMouseMove,
  kLeftDown,
  kLeftUp,
  kResized,
  kOther
};

struct KWindowEvent {
  KWindowEventKind kind = KWindowEventKind::kNone;
  int32_t keyCode = 0;   // kKeyDown: 27 for Escape, the character for other ASCII keys, else 0
  int32_t x = 0, y = 0;  // kMouseMove: client pixels
  int32_t width = 0, height = 0;  // kResized: client size
};

// Queues an event as if the window system had sent it (scripted input, tests). Only quit,
// close (of the open window), key down, mouse move and left button are supported.
bool PushWindowEvent(const KWindowEvent& event);

class KSdlWindow final : public KWindowHost {
 public:
  KSdlWindow() = default;
  ~KSdlWindow() override;
  KSdlWindow(const KSdlWindow&) = delete;
  KSdlWindow& operator=(const KSdlWindow&) = delete;

  bool SwitchDisplayMode(int width, int height, int colourBits, int refreshRate) override;
  bool CreateWindow(const std::string& title, bool fullscreen, bool borderless, int& x, int& y,
                    int& width, int& height) override;
  bool CreateContext() override;
  void Show() override;
  void Destroy() override;
  void SwapBuffers() override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  void ShowBox(const std::string& caption, const std::string& text, KBoxIcon icon) override;

  // Takes the next pending event without waiting; false when there is none.
  bool PollEvent(KWindowEvent& event);
  // The size of the default frame buffer in pixels.
  void DrawableSize(int& width, int& height) const;
  bool HasContext() const { return context_ != nullptr; }
  // The display the next window opens on; -1 (the default) leaves it to the windowing system
  // (display 0 for fullscreen modes). Set before the window is created.
  void SetDisplay(int display) { display_ = display; }

 private:
  SDL_Window* window_ = nullptr;
  int display_ = -1;
  void* context_ = nullptr;
  bool haveMode_ = false;
  int modeWidth_ = 0, modeHeight_ = 0, modeRefresh_ = 0;
  uint32_t modeFormat_ = 0;
};

}  // namespace drux
