// overlay_font - see overlay_font.h.
#include "gl/overlay_font.h"

#include <cstdarg>
#include <cstdio>

#include "gl/bitmap_font.h"

namespace drux {

void KOverlayFont::Build(const char* face, int height) {
  listBase = CreateBitmapFont(face, height, true, false);
  // For example, 80 gives a line step of 0.36 and 28 gives 0.126, in the units of the overlay
  // projection that Print draws in.
  lineStep = static_cast<float>(height) * 0.0045f;
}

void KOverlayFont::Print(const char* format, ...) {
  // vsnprintf truncates longer text to 1023 characters and always terminates it.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  glColor3f(red, green, blue);
  const KVector3 at{x, y, 0};
  DrawBitmapText(listBase, &at, text);
  y -= lineStep;
}

KOverlayFont& LargeOverlayFont() {
  // Each accessor returns one function-local instance, so its position, colour and list base
  // persist between callers.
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

void BuildOverlayFonts() {
  LargeOverlayFont().Build("Arial", 80);
  SmallOverlayFont().Build("Arial", 28);
  MediumOverlayFont().Build("Arial", 46);
}

}  // namespace drux
