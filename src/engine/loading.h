// loading - the process-wide loading state shared by the loader, the engine and the display.
#pragma once

#include <cstdint>
#include <functional>

namespace drux {

struct KLoadingState {
  bool inProgress = false;
  int32_t loadedElementCount = 0;
  int32_t loadTotal = 0;
  std::function<void()> tick;  // DrawLoadingProgress; called after each count while loading
};
KLoadingState& LoadingState();

}  // namespace drux
