// loading_display - see loading_display.h.
#include "app/loading_display.h"

#include <algorithm>

#include "engine/loading.h"
#include "gl/gl.h"
#include "gl/overlay.h"
#include "gl/overlay_font.h"

namespace drux {

namespace {

// A function-local static that stays empty until SetLoadingPresent is called. While it is empty,
// DrawLoadingProgress only draws.
std::function<void()>& LoadingPresent() {
  static std::function<void()> present;
  return present;
}

}  // namespace

void DrawLoadingFrame() {
  const KLoadingState& loading = LoadingState();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -0.5f);
  // The overlay object lives until the function returns, so all the drawing below happens while it
  // exists.
  const KOverlay2D overlay(false);

  // A project that declared no operators has no progress to show (and no ratio to divide by).
  float p = 0;
  if (loading.loadTotal > 0) {
    // For example, 30 of 120 elements gives p = 0.25 and prints 25. The min keeps a count above
    // the total from pushing the bar past its track.
    p = std::min(1.0f, static_cast<float>(loading.loadedElementCount) /
                           static_cast<float>(loading.loadTotal));
  }

  KOverlayFont& large = LargeOverlayFont();
  large.red = large.green = large.blue = 1;
  large.x = -0.75f;
  large.y = 0.5f;
  large.Print("NORDHAZE 2013 %d", static_cast<int>(p * 100.0f));

  KOverlayFont& medium = MediumOverlayFont();
  medium.red = medium.green = medium.blue = 0.75f;
  medium.x = -0.75f;
  medium.y = -0.1f;
  medium.Print("Element: %d/%d", loading.loadedElementCount, loading.loadTotal);

  glLoadIdentity();
  glTranslatef(0, 0, -2.5f);
  glColor3f(0.5f, 0.5f, 0.5f);
  const KVector3 track[4] = {{0.5f, 0.4f, 1}, {-0.5f, 0.4f, 1}, {-0.5f, 0.3f, 1}, {0.5f, 0.3f, 1}};
  DrawQuad(track);
  glColor3f(1, 1, 1);
  // The right edge p - 0.5 runs from -0.5 when p is 0 to 0.5 when p is 1, so a full bar covers the
  // grey track exactly.
  const KVector3 bar[4] = {
      {p - 0.5f, 0.4f, 1}, {-0.5f, 0.4f, 1}, {-0.5f, 0.3f, 1}, {p - 0.5f, 0.3f, 1}};
  DrawQuad(bar);
}

void DrawLoadingProgress() {
  DrawLoadingFrame();
  // Presenting happens only when a routine has been installed.
  if (LoadingPresent()) LoadingPresent()();
}

void SetLoadingPresent(std::function<void()> present) {
  LoadingPresent() = std::move(present);
}

}  // namespace drux
