// overlay_font - see overlay_font.h.
#include "app/overlay_font.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "engine/loading.h"
#include "gl/bitmap_font.h"
#include "gl/overlay.h"

namespace drux {

namespace {

// Shared by DrawLoadingProgress and SetLoadingPresent in this file. It stays empty until a present
// routine is installed.
std::function<void()>& LoadingPresent() {
  static std::function<void()> present;
  return present;
}

}  // namespace

// listBase is -1 if the font cannot be built, and DrawBitmapText then draws nothing. The line step
// scales with the height: 80 gives 0.36.
void KOverlayFont::Build(const char* face, int height) {
  listBase = CreateBitmapFont(face, height, true, false);
  lineStep = static_cast<float>(height) * 0.0045f;
}

void KOverlayFont::Print(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text longer than 1023 characters is cut short, and the result is always terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  glColor3f(red, green, blue);
  const KVector3 at{x, y, 0};
  DrawBitmapText(listBase, &at, text);
  // Each Print moves y down by one line, so the next Print on the same font starts below this one.
  y -= lineStep;
}

// Each font is a function-local static, so it has no lists to draw with until BuildOverlayFonts
// has run.
KOverlayFont& LargeOverlayFont() {
  static KOverlayFont font;
  return font;
}
KOverlayFont& SmallOverlayFont() {
  static KOverlayFont font;
  return font;
}
KOverlayFont& MediumOverlayFont() {
  static KOverlayFont font;
  return font;
}

// These need a GL context, because CreateBitmapFont compiles display lists.
void BuildOverlayFonts() {
  LargeOverlayFont().Build("Arial", 80);
  SmallOverlayFont().Build("Arial", 28);
  MediumOverlayFont().Build("Arial", 46);
}

void DrawLoadingFrame() {
  const KLoadingState& loading = LoadingState();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -0.5f);
  // BeginOverlay2D here is paired with the EndOverlay2D at the end of this function.
  BeginOverlay2D(false);

  // A project that declared no operators has no progress to show (and no ratio to divide by).
  float p = 0;
  // This guards against a total of 0. For example, 30 of 120 gives p = 0.25 and prints 25, and a
  // count above the total is clamped so the bar stays full.
  if (loading.loadTotal > 0) {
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
  // The white bar's right edge is p - 0.5, so a p of 1 covers the whole grey track.
  const KVector3 bar[4] = {
      {p - 0.5f, 0.4f, 1}, {-0.5f, 0.4f, 1}, {-0.5f, 0.3f, 1}, {p - 0.5f, 0.3f, 1}};
  DrawQuad(bar);
  EndOverlay2D();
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
