// no_window_host - KNoWindowHost.
#pragma once

#include <string>

#include "engine/player.h"

namespace drux {

// A host without a window: everything succeeds and does nothing but count the swaps. For a
// player that draws into a context made current elsewhere, or into none (tests, benchmarks).
struct KNoWindowHost : KWindowHost {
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
