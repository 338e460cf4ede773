// bitmap_font - bitmap fonts as 224 display lists, one per character code 32..255.
//
// Each list draws one glyph with glBitmap and advances the raster position, so a text is drawn
// by calling one list per byte. Codes are the Windows-1252 ("ANSI") character set the stored
// projects were written in. Glyphs come from the platform font renderer (fontconfig finds the
// face; a name with no match falls back to a default face) as 8-bit coverage, thresholded to
// one bit per pixel, which is what glBitmap draws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/math.h"
#include "gl/gl.h"

namespace drux {

inline constexpr int kBitmapFontFirstCode = 32;
inline constexpr int kBitmapFontListCount = 224;

// One glyph: `rows` rows of `width` coverage bytes, top row first; `left` and `top` place the
// bitmap's top-left corner relative to the pen on the baseline (y up); `advance` in pixels.
struct KFontGlyph {
  int width = 0;
  int rows = 0;
  int left = 0;
  int top = 0;
  int advance = 0;
  std::vector<uint8_t> coverage;
};

// Renders the 224 glyphs of codes 32..255 of a face at a pixel height; false when no face at
// all can be used.
using KGlyphProvider = std::function<bool(const std::string& face, int pixelHeight, bool bold,
                                          bool italic, std::vector<KFontGlyph>& glyphs)>;
// The default provider renders through the platform font layer; tests may install another.
void SetGlyphProvider(KGlyphProvider provider);

// Builds the 224 lists; returns the first list, or -1 when the glyphs cannot be built twice.
GLint CreateBitmapFont(const std::string& faceName, int pixelHeight, bool bold, bool italic);
// Nothing for a null text or a list base <= 0. With a position, the raster position is set
// to it first.
void DrawBitmapText(GLint listBase, const KVector3* position, const char* text);
void DeleteFontLists(GLint listBase);

}  // namespace drux
