// overlay_font - KOverlayFont, single lines of bitmap text for overlays.
//
// Three process-wide fonts (large 80, small 28, medium 46 pixels, "Arial" bold) are built once
// the window is open.
#pragma once

#include "gl/gl.h"

namespace drux {

struct KOverlayFont {
  GLint listBase = 0;  // first display list; 0 (or -1 after a failed build) draws nothing
  float x = 0;
  float y = 0;
  float lineStep = 0;  // font height x 0.0045, subtracted from y after each line
  float red = 1, green = 1, blue = 1;

  void Build(const char* face, int height);
  // Draws one line at (x, y, 0) in the font's colour, then moves y down a line.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

KOverlayFont& LargeOverlayFont();
KOverlayFont& SmallOverlayFont();
KOverlayFont& MediumOverlayFont();
void BuildOverlayFonts();

}  // namespace drux
