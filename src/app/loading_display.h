// loading_display - what the window shows while a project loads.
//
// DrawLoadingProgress is the engine's loading tick: it redraws the progress ("NORDHAZE 2013 %d",
// "Element: %d/%d" and two bars) in the overlay fonts and presents it through the installed
// present routine.
#pragma once

#include <functional>

namespace drux {

// Draws the loading display for the engine's loading counters, then presents it.
void DrawLoadingProgress();
// Draws without presenting (tests read the picture back).
void DrawLoadingFrame();
void SetLoadingPresent(std::function<void()> present);

}  // namespace drux
