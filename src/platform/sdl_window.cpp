// sdl_window - SDL2 implementation of the window host; see sdl_window.h.
#include "platform/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "foundation/diagnostics.h"
#include "platform/gl_api.h"

namespace drux {

namespace {

// Set by StartVideo and cleared by StopVideo. It makes both calls idempotent and makes
// VideoIsOffscreen and VideoDisplayCount report nothing before video has started.
bool gVideoStarted = false;

// A null driver name counts as not headless.
bool DriverIsHeadless(const char* driver) {
  return driver != nullptr &&
         (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// One line on standard error for every box: boxes cannot be seen with no display, and a
// start-up failure must leave a reason behind in logs.
void PrintBox(const std::string& caption, const std::string& text) {
  // Newlines become spaces so that every box leaves exactly one log line.
  std::string line = text;
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  Report("druxplay: %s: %s\n", caption.c_str(), line.c_str());
}

// "1920x1080 at 60 Hz, 1280x720 at 60 Hz, ..." for a failure message: the sizes and rates a
// display offers, each once, at most a dozen.
std::string OfferedModes(int display) {
  std::string text;
  std::set<std::string> seen;
  // Stops after twelve distinct entries. Modes that differ only in pixel format produce the same
  // text and are skipped as duplicates.
  for (int i = 0, n = SDL_GetNumDisplayModes(display); i < n && seen.size() < 12; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
    std::string item = std::to_string(mode.w) + "x" + std::to_string(mode.h);
    if (mode.refresh_rate > 0) item += " at " + std::to_string(mode.refresh_rate) + " Hz";
    if (!seen.insert(item).second) continue;
    text += (text.empty() ? "" : ", ") + item;
  }
  return text.empty() ? "none" : text;
}

// "display 1 ("HDMI-1")" for messages.
std::string DisplayName(int display) {
  const std::string number = std::to_string(display);
  const char* name = SDL_GetDisplayName(display);
  // Some drivers report the display's number as its name, and the name is left out then, giving
  // just "display 0".
  if (name == nullptr || name == number) return "display " + number;
  return "display " + number + " (\"" + name + "\")";
}

// gApiRequested separates an explicit RequestGLApi choice from the DRUX_GLES fallback. gApi is
// read only when it is set.
bool gApiRequested = false;
KGLApi gApi = KGLApi::kCompatibility;

// major 0 asks for whatever legacy context the driver gives; an ES request ignores the version
// asked for and takes 3.0 (drivers hand out the newest ES 3.x they have for it).
void RequestContextAttributes(int major, int minor) {
  // The reset comes first so that attributes from an earlier request, such as the ES profile set
  // by ProbeGLES3, do not leak into this one. With major 0 the profile and version stay at the
  // reset values, leaving the choice to the driver.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  if (RequestedGLApi() == KGLApi::kES3) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    return;
  }
  if (major > 0) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
  }
}

// The major version of an "OpenGL ES N.M ..." version string; 0 for anything else.
int ESMajorVersion(const char* version) {
  const char* prefix = "OpenGL ES ";
  if (version == nullptr || std::strncmp(version, prefix, std::strlen(prefix)) != 0) return 0;
  // "OpenGL ES 3.2 Mesa" gives 3 because atoi stops at the dot. A desktop string such as "4.6
  // (Compatibility Profile)" lacks the prefix and gives 0.
  return std::atoi(version + std::strlen(prefix));
}

// Fetched through SDL so that no GL header is needed. It reads the version of whichever context is
// current, so callers make their context current first.
const char* CurrentVersionString() {
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned kVersion = 0x1F02;  // GL_VERSION
  const unsigned char* v = getString != nullptr ? getString(kVersion) : nullptr;
  return v != nullptr ? reinterpret_cast<const char*>(v) : nullptr;
}

}  // namespace

void RequestGLApi(KGLApi api) {
  gApi = api;
  gApiRequested = true;
}

KGLApi RequestedGLApi() {
  if (gApiRequested) return gApi;
  const char* env = std::getenv("DRUX_GLES");
  return env != nullptr && std::strcmp(env, "1") == 0 ? KGLApi::kES3 : KGLApi::kCompatibility;
}

// The requested API is forced to ES only so that RequestContextAttributes asks for ES 3.0, then
// restored. Attributes left behind are reset by the next CreateWindow. The version string is read
// from the new context, which SDL_GL_CreateContext makes current.
bool ProbeGLES3(std::string* missing) {
  const KGLApi before = RequestedGLApi();
  RequestGLApi(KGLApi::kES3);
  RequestContextAttributes(3, 0);
  SDL_Window* window =
      SDL_CreateWindow("drux", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  bool ok = false;
  if (window == nullptr) {
    if (missing) *missing = std::string("a window for OpenGL ES (") + SDL_GetError() + ")";
  } else if (SDL_GLContext context = SDL_GL_CreateContext(window); context == nullptr) {
    if (missing) *missing = std::string("an OpenGL ES 3 context (") + SDL_GetError() + ")";
  } else {
    const char* version = CurrentVersionString();
    ok = ESMajorVersion(version) >= 3;
    if (!ok && missing) {
      *missing =
          std::string("OpenGL ES 3.0; the driver offers ") + (version ? version : "no version");
    }
    SDL_GL_DeleteContext(context);
  }
  if (window != nullptr) SDL_DestroyWindow(window);
  RequestGLApi(before);
  return ok;
}

// A second call while video runs returns kOk without touching SDL. The offscreen flag overrides
// any driver choice from the environment.
KVideoStart StartVideo(bool offscreen, std::string* error) {
  if (gVideoStarted) return KVideoStart::kOk;
  if (offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return KVideoStart::kFailed;
  }
  gVideoStarted = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  bool askedHeadless = offscreen || (asked != nullptr && DriverIsHeadless(asked));
  // A headless driver that nobody asked for (neither the offscreen flag nor SDL_VIDEODRIVER) means
  // SDL fell back for lack of a display. Video is stopped again so that a later StartVideo starts
  // fresh.
  if (DriverIsHeadless(driver) && !askedHeadless) {
    if (error) *error = std::string("only the '") + driver + "' video driver is available";
    StopVideo();
    return KVideoStart::kNoDisplay;
  }
  return KVideoStart::kOk;
}

void StopVideo() {
  if (!gVideoStarted) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gVideoStarted = false;
}

bool VideoIsOffscreen() {
  return gVideoStarted && DriverIsHeadless(SDL_GetCurrentVideoDriver());
}

KSdlWindow::~KSdlWindow() {
  Destroy();
}

// Only looks for a matching mode and records it; the switch happens in CreateWindow for a
// fullscreen window. A zero colourBits or refreshRate, or a mode reporting rate 0, matches
// anything, and the first match in SDL's list wins. For example, 1920x1080, 32 bits, 60 Hz accepts
// a 24-bit 1920x1080 mode at 60 Hz.
bool KSdlWindow::SwitchDisplayMode(int width, int height, int colourBits, int refreshRate) {
  haveMode_ = false;
  const int display = display_ >= 0 ? display_ : 0;
  int count = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
    int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    // A 24-bit mode is what a 32-bit request gets on X11 (the fourth byte is padding).
    bool bitsOk = colourBits == 0 || bits == colourBits || (colourBits == 32 && bits == 24);
    bool rateOk = refreshRate == 0 || mode.refresh_rate == 0 || mode.refresh_rate == refreshRate;
    if (mode.w == width && mode.h == height && bitsOk && rateOk) {
      haveMode_ = true;
      modeWidth_ = mode.w;
      modeHeight_ = mode.h;
      modeRefresh_ = mode.refresh_rate;
      modeFormat_ = mode.format;
      return true;
    }
  }
  Report(
      "druxplay: fullscreen %dx%d with %d-bit colour at %d Hz is not offered by %s; it offers %s\n",
      width, height, colourBits, refreshRate, DisplayName(display).c_str(),
      OfferedModes(display).c_str());
  return false;
}

// x, y, width and height go in as the wanted client placement and come back as the frame's outer
// rectangle. Fails if a window already exists. The window stays hidden until Show.
bool KSdlWindow::CreateWindow(const std::string& title, bool fullscreen, bool borderless, int& x,
                              int& y, int& width, int& height) {
  if (window_ != nullptr) return false;
  // Asks for a 4.5 compatibility context, or ES 3.0 when that API is requested; CreateContext
  // falls back if 4.5 is refused.
  RequestContextAttributes(4, 5);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN;
  } else if (borderless) {
    flags |= SDL_WINDOW_BORDERLESS;
  } else {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  int atX = x, atY = y;
  SDL_Rect bounds{0, 0, 0, 0};
  // With a chosen display, a windowed position is relative to that display's top-left corner and a
  // fullscreen window is centred on it. Without one, x and y are used as given.
  if (display_ >= 0 && SDL_GetDisplayBounds(display_, &bounds) == 0) {
    atX = fullscreen ? static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display_)) : bounds.x + x;
    atY = fullscreen ? static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display_)) : bounds.y + y;
  }
  const std::string where = DisplayName(display_ >= 0 ? display_ : 0);
  window_ = SDL_CreateWindow(title.c_str(), atX, atY, width, height, flags);
  if (window_ == nullptr) {
    if (fullscreen) {
      Report("druxplay: cannot open a fullscreen window of %dx%d on %s: %s\n", width, height,
             where.c_str(), SDL_GetError());
    }
    return false;
  }
  // The recorded mode is applied only when SwitchDisplayMode found one. A failed switch is
  // reported, but the window is kept in the mode it has.
  if (fullscreen && haveMode_) {
    SDL_DisplayMode mode{modeFormat_, modeWidth_, modeHeight_, modeRefresh_, nullptr};
    if (SDL_SetWindowDisplayMode(window_, &mode) != 0) {
      Report("druxplay: cannot switch %s to %dx%d at %d Hz: %s\n", where.c_str(), modeWidth_,
             modeHeight_, modeRefresh_, SDL_GetError());
    }
  }
  // Hand back the outer rectangle, borders included: position and size then describe the frame
  // the window manager placed, not only the client area inside it.
  int top = 0, left = 0, bottom = 0, right = 0;
  // Where SDL cannot tell the border sizes, the outer rectangle equals the client area.
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;
  }
  int cx = 0, cy = 0, cw = 0, ch = 0;
  SDL_GetWindowPosition(window_, &cx, &cy);
  SDL_GetWindowSize(window_, &cw, &ch);
  // Example: a client area at (100, 130), 800x600, with borders top 30 and left, right and bottom
  // 1 each, comes back as (99, 100), 802x631.
  x = cx - left;
  y = cy - top;
  width = cw + left + right;
  height = ch + top + bottom;
  return true;
}

// Must follow CreateWindow, whose attribute request this context uses. gContextIsES changes only
// on success.
bool KSdlWindow::CreateContext() {
  if (window_ == nullptr) return false;
  const bool es = RequestedGLApi() == KGLApi::kES3;
  context_ = SDL_GL_CreateContext(window_);
  if (context_ == nullptr && !es) {
    // A driver without a 4.5 compatibility profile still gets the legacy context it offers:
    // the player needs only GL 1.x plus extensions.
    RequestContextAttributes(0, 0);
    context_ = SDL_GL_CreateContext(window_);
  }
  if (context_ == nullptr) {
    if (es) PrintMessage("OpenGL ES 3 context refused: %s\n", SDL_GetError());
    return false;
  }
  // A context that cannot be made current is deleted, so context_ is non-null only for a usable
  // current context.
  if (SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) != 0) {
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    return false;
  }
  // Placed after MakeCurrent because CurrentVersionString reads the version of the current
  // context.
  if (es && ESMajorVersion(CurrentVersionString()) < 3) {
    // An ES 2 context cannot run the emulated pipeline; better no context than a black window.
    PrintMessage("OpenGL ES 3 needed, the driver gives %s\n", CurrentVersionString());
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    return false;
  }
  gContextIsES = es;
  return true;
}

void KSdlWindow::Show() {
  if (window_ == nullptr) return;
  SDL_ShowWindow(window_);
  // Raising brings the window to the front, since it was created hidden.
  SDL_RaiseWindow(window_);
}

void KSdlWindow::Destroy() {
  if (context_ != nullptr) {
    // The context is released from the thread before deletion and deleted before its window.
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
  }
  // Destroying a fullscreen window gives the display its previous mode back.
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  // Cleared so that the next window uses a mode only after a fresh SwitchDisplayMode.
  haveMode_ = false;
}

void KSdlWindow::SwapBuffers() {
  if (window_ != nullptr) SDL_GL_SwapWindow(window_);
}

bool KSdlWindow::AskYesNo(const std::string& caption, const std::string& text) {
  PrintBox(caption, text);
  // With no display the answer is always "No". It is also "No" when the box cannot be shown.
  // Escape selects button 0 and Return selects button 1.
  if (VideoIsOffscreen()) return false;
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
  };
  SDL_MessageBoxData data{
      SDL_MESSAGEBOX_WARNING, window_, caption.c_str(), text.c_str(), 2, buttons, nullptr};
  int pressed = 0;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return false;
  return pressed == 1;
}

void KSdlWindow::ShowBox(const std::string& caption, const std::string& text, KBoxIcon icon) {
  PrintBox(caption, text);
  if (VideoIsOffscreen()) return;
  // kStop shows as an error and kWarning as a warning; any other icon is informational.
  Uint32 flags = icon == KBoxIcon::kStop      ? SDL_MESSAGEBOX_ERROR
                 : icon == KBoxIcon::kWarning ? SDL_MESSAGEBOX_WARNING
                                              : SDL_MESSAGEBOX_INFORMATION;
  SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), window_);
}

bool KSdlWindow::PollEvent(KWindowEvent& event) {
  SDL_Event e;
  // Returns false only when the queue is empty. Every dequeued event returns true, with kind
  // kOther when unmapped, so callers loop until false.
  if (SDL_PollEvent(&e) == 0) return false;
  event = KWindowEvent{};
  event.kind = KWindowEventKind::kOther;
  switch (e.type) {
    case SDL_QUIT:
      event.kind = KWindowEventKind::kQuit;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        event.kind = KWindowEventKind::kClose;
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        event.kind = KWindowEventKind::kResized;
        event.width = e.window.data1;
        event.height = e.window.data2;
      }
      break;
    case SDL_KEYDOWN: {
      event.kind = KWindowEventKind::kKeyDown;
      SDL_Keycode sym = e.key.keysym.sym;
      // Only keycodes 0..127 pass through, where SDL keycodes match their ASCII characters. Other
      // keys arrive as kKeyDown with keyCode 0.
      event.keyCode = (sym >= 0 && sym < 128) ? static_cast<int32_t>(sym) : 0;
      break;
    }
    case SDL_MOUSEMOTION:
      event.kind = KWindowEventKind::kMouseMove;
      // The touch tracker's input record holds signed 16-bit positions.
      event.x = static_cast<int16_t>(e.motion.x);
      event.y = static_cast<int16_t>(e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Other mouse buttons stay kOther.
      if (e.button.button == SDL_BUTTON_LEFT) {
        event.kind =
            e.type == SDL_MOUSEBUTTONDOWN ? KWindowEventKind::kLeftDown : KWindowEventKind::kLeftUp;
        event.x = static_cast<int16_t>(e.button.x);
        event.y = static_cast<int16_t>(e.button.y);
      }
      break;
    default:
      break;
  }
  return true;
}

// Turns a KWindowEvent back into an SDL event for the queue. kResized, kOther and any other kind
// return false without pushing. So does a push SDL filters out or fails.
bool PushWindowEvent(const KWindowEvent& event) {
  SDL_Event e;
  SDL_zero(e);
  switch (event.kind) {
    case KWindowEventKind::kQuit:
      e.type = SDL_QUIT;
      break;
    case KWindowEventKind::kClose: {
      // The close event is addressed to the window of the current GL context, or to ID 0 when none
      // is current.
      SDL_Window* focus = SDL_GL_GetCurrentWindow();
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      e.window.windowID = focus ? SDL_GetWindowID(focus) : 0;
      break;
    }
    case KWindowEventKind::kKeyDown:
      e.type = SDL_KEYDOWN;
      e.key.state = SDL_PRESSED;
      e.key.keysym.sym = event.keyCode;
      break;
    case KWindowEventKind::kMouseMove:
      e.type = SDL_MOUSEMOTION;
      e.motion.x = event.x;
      e.motion.y = event.y;
      break;
    case KWindowEventKind::kLeftDown:
    case KWindowEventKind::kLeftUp:
      e.type = event.kind == KWindowEventKind::kLeftDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = event.x;
      e.button.y = event.y;
      break;
    default:
      return false;
  }
  return SDL_PushEvent(&e) == 1;
}

int VideoDisplayCount() {
  if (!gVideoStarted) return 0;
  // Zero before video starts, and a negative SDL error count also becomes 0.
  return std::max(SDL_GetNumVideoDisplays(), 0);
}

void SetMouseCursorVisible(bool visible) {
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void* GLProcAddress(const char* name) {
  return SDL_GL_GetProcAddress(name);
}

bool SetGLSwapInterval(int interval) {
  return SDL_GL_SetSwapInterval(interval) == 0;
}

void KSdlWindow::DrawableSize(int& width, int& height) const {
  width = height = 0;
  // Width and height stay 0 when no window exists. The size is in drawable pixels, which can
  // differ from the window size SDL reports on scaled displays.
  if (window_ != nullptr) SDL_GL_GetDrawableSize(window_, &width, &height);
}

}  // namespace drux
