// gl_fixture - one offscreen window with its GL context and an empty player for the whole test
// program (SDL's offscreen driver on Mesa), current on the test thread.
#pragma once

#include <memory>

#include "engine/player.h"
#include "platform/sdl_window.h"

namespace drux {

inline constexpr int kGLWidth = 320;
inline constexpr int kGLHeight = 240;

struct KGLTestEnv {
  KSdlWindow host;
  std::unique_ptr<KPlayer> player;
};

KGLTestEnv& GLEnv();

// A window host that owns nothing: for extra players that borrow the current context.
struct KBorrowedHost : KWindowHost {
  int swaps = 0;
  bool SwitchDisplayMode(int, int, int, int) override { return true; }
  bool CreateWindow(const std::string&, bool, bool, int&, int&, int&, int&) override {
    return true;
  }
  bool CreateContext() override { return true; }
  void Show() override {}
  void Destroy() override {}
  void SwapBuffers() override { ++swaps; }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void ShowBox(const std::string&, const std::string&, KBoxIcon) override {}
};

}  // namespace drux
