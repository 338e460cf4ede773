// text_layout - where the lines of a 3D text go: line widths, per-line origins for the three
// alignments, tracking and leading, and the bounding box of a text. CPU only; the GL half that
// calls the glyph lists is DrawText / DrawLine (text_draw.cpp).
//
// Units: metrics are in em; `size` scales em to object units (x and y only: the extrusion depth
// is not scaled). Codes are bytes 0..255; control codes (below 32) have no metrics and add no
// width.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/math.h"
#include "text/font3d.h"

namespace drux {

class KFont3D;

// The sum of the advances of the first `length` characters above 31, stopping at a zero byte.
float LineWidth(std::span<const KGlyphMetrics> metrics, std::string_view text, int length);

// One DrawLine call: characters [start, start + count) of the text, drawn from `origin` at the
// given size. count already excludes trailing control characters (a CR before the LF).
struct KLineRecord {
  size_t start = 0;
  int count = 0;
  KVector3 origin;
};

// The lines of DrawText: the text is split at "\n"; line i sits (size + leading) * i below
// position.y; alignment 0 left, 1 centre, 2 right (x as the outline fonts place it, including
// the shift by the origin of "M").
std::vector<KLineRecord> LayoutText(std::span<const KGlyphMetrics> metrics, std::string_view text,
                                    const KVector3& position, float size, float tracking,
                                    float leading, int alignment);

struct KTextBox {
  KVector4 min, max;
};
// The local box of a 3D text object (its ComputeBounds step 2 and 3).
KTextBox TextBounds(std::span<const KGlyphMetrics> metrics, float maxGlyphHeight,
                    std::string_view text, int lineCount, const KVector4& position, float size,
                    float tracking, float leading, int alignment, float extrusion);

// GL: calls the glyph lists of one line (DrawLine) and of a whole text (DrawText). Nothing for
// a font without lists; the lists are compiled on first use.
void DrawLine(int listBase, const KVector3& position, float size, float tracking,
              std::string_view text, int count);
void DrawText(KFont3D* font, std::string_view text, const KVector3& position, float size,
              float tracking, float leading, int alignment);

}  // namespace drux
