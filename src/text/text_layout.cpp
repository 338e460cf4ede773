// text_layout - line widths, line placement and text bounds; the GL emitter of text lines.
//
// Sections: [SECTION] Layout, [SECTION] Bounds, [SECTION] Drawing.
#include "text/text_layout.h"

#include <algorithm>

#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/matrix_scope.h"

namespace drux {

namespace {

// Glyph metrics are indexed from code 32, so 'A' (65) reads entry 33. Codes below 32, and codes
// past the end of the table, give null and so carry no width.
const KGlyphMetrics* MetricsOf(std::span<const KGlyphMetrics> metrics, unsigned char c) {
  if (c < 32 || static_cast<size_t>(c - 32) >= metrics.size()) return nullptr;
  return &metrics[c - 32];
}

// When the table has no 'M', default-constructed metrics stand in, so the alignment and bounds
// shifts that use them still have a value.
KGlyphMetrics MetricsOfM(std::span<const KGlyphMetrics> metrics) {
  const KGlyphMetrics* m = MetricsOf(metrics, 'M');
  return m ? *m : KGlyphMetrics{};
}

// Calls f(lineStart, lineLength) for each "\n"-separated line.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  // Always calls f at least once. Empty text gives one call (0, 0), "a\nb" gives (0, 1) then (2,
  // 1), and a trailing "\n" adds a final empty line.
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      f(start, text.size() - start);
      return;
    }
    f(start, end - start);
    start = end + 1;
  }
}

}  // namespace

// [SECTION] Layout

float LineWidth(std::span<const KGlyphMetrics> metrics, std::string_view text, int length) {
  if (metrics.empty() || text.empty()) return 0;
  float w = 0;
  // A negative length counts as 0, and a length past the end of the text is cut to the text's
  // size.
  const size_t n = std::min(text.size(), static_cast<size_t>(std::max(length, 0)));
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) break;
    if (const KGlyphMetrics* m = MetricsOf(metrics, c)) w += m->cellIncX;
  }
  return w;
}

std::vector<KLineRecord> LayoutText(std::span<const KGlyphMetrics> metrics, std::string_view text,
                                    const KVector3& position, float size, float tracking,
                                    float leading, int alignment) {
  std::vector<KLineRecord> lines;
  if (text.empty()) return lines;
  const KGlyphMetrics M = MetricsOfM(metrics);
  // Alignment 1 gets no shift, 0 gets -originX * size, and any other value gets +originX * size.
  const float xShift = alignment == 1 ? 0 : alignment == 0 ? -M.originX * size : M.originX * size;
  float y = position.y;
  ForEachLine(text, [&](size_t start, size_t length) {
    const std::string_view line = text.substr(start, length);
    const int n = static_cast<int>(length);
    // n characters have n - 1 tracking gaps. A trailing CR still counts as a character here, even
    // though LineWidth gives it no width.
    const float gaps = static_cast<float>(std::max(n - 1, 0));
    const float w = LineWidth(metrics, line, n);
    float m = 0;
    // For example, with "abc", advances of 0.5 and tracking 0.1, the centred offset is m = (-1.5 -
    // 0.2) * 0.5 = -0.85 em.
    if (alignment == 1) m = (-w - tracking * gaps) * 0.5f;
    if (alignment == 2) m = -w - tracking * gaps;
    KLineRecord r;
    r.start = start;
    r.count = n;
    // Trailing control characters (the CR of a CR LF pair) are not drawn.
    while (r.count > 0 && static_cast<unsigned char>(line[static_cast<size_t>(r.count - 1)]) < 32)
      --r.count;
    // m is in em, so it is scaled by size. Tracking stays in em because DrawLine applies it after
    // glScalef.
    r.origin = {position.x + xShift + size * m, y, position.z};
    lines.push_back(r);
    y -= size + leading;
  });
  return lines;
}

// [SECTION] Bounds

KTextBox TextBounds(std::span<const KGlyphMetrics> metrics, float maxGlyphHeight,
                    std::string_view text, int lineCount, const KVector4& position, float size,
                    float tracking, float leading, int alignment, float extrusion) {
  const KGlyphMetrics M = MetricsOfM(metrics);
  float maxW = 0;
  ForEachLine(text, [&](size_t start, size_t length) {
    const int n = static_cast<int>(length);
    // Negative tracking counts as zero here, so the box is never narrower than the untracked text.
    const float w = LineWidth(metrics, text.substr(start, length), n) +
                    std::max(tracking, 0.0f) * static_cast<float>(std::max(n - 1, 0));
    maxW = std::max(maxW, w);
  });
  maxW *= size;
  const float h = maxGlyphHeight * size;
  // The box's left edge is the origin of 'M' before size scaling. Its top ends up originY * size
  // above position.y, because p.y + h is added back below.
  KVector4 p{position.x - M.originX * size, position.y - (h - M.originY * size), position.z, 0};
  if (alignment == 1) p.x -= maxW / 2;
  if (alignment == 2) p.x -= maxW;
  // lineCount comes from the caller rather than from the text. With 3 lines, size 1 and leading
  // 0.2, the box reaches 2.4 below the first line.
  const float down = (size + leading) * static_cast<float>(std::max(lineCount - 1, 0));
  KTextBox box;
  // The extrusion runs toward negative z and is not scaled by size.
  box.min = {p.x, p.y - down, p.z - extrusion, 0};
  box.max = {p.x + maxW, p.y + h, p.z, 0};
  return box;
}

// [SECTION] Drawing

void DrawLine(int listBase, const KVector3& position, float size, float tracking,
              std::string_view text, int count) {
  if (text.empty() || listBase <= 0 || count <= 0) return;
  count = std::min(count, static_cast<int>(text.size()));
  // Callers other than DrawText may pass a count that still includes trailing control codes, so
  // those codes are trimmed again here.
  while (count > 0 && static_cast<unsigned char>(text[static_cast<size_t>(count - 1)]) < 32)
    --count;
  if (count <= 0) return;
  const KPushMatrix keep;
  glTranslatef(position.x, position.y, position.z);
  glScalef(size, size, 1);
  glPushAttrib(GL_LIST_BIT | GL_POLYGON_BIT);
  // A byte c calls list listBase - 32 + c. Space maps to listBase, which matches MetricsOf's
  // indexing.
  glListBase(static_cast<GLuint>(listBase - 32));
  // With tracking, the lists are called one at a time, and tracking is added after each glyph on
  // top of whatever the list itself moves.
  if (tracking != 0) {
    for (int i = 0; i < count; ++i) {
      glCallLists(1, GL_UNSIGNED_BYTE, text.data() + i);
      glTranslatef(tracking, 0, 0);
    }
    // This removes the count tracking steps that the loop added.
    glTranslatef(-tracking * static_cast<float>(count), 0, 0);
  } else {
    glCallLists(count, GL_UNSIGNED_BYTE, text.data());
  }
  glPopAttrib();
}

void DrawText(KFont3D* font, std::string_view text, const KVector3& position, float size,
              float tracking, float leading, int alignment) {
  if (font == nullptr || text.empty()) return;
  InitGLExtensions();
  // The glyph lists are compiled on first use. A base of 0 or less means there are none, so
  // nothing is drawn.
  const int base = font->CompileLists();
  if (base <= 0) return;
  // Each line passes the text from its start onward, and DrawLine stops after line.count bytes.
  for (const KLineRecord& line :
       LayoutText(font->glyphMetrics, text, position, size, tracking, leading, alignment))
    DrawLine(base, line.origin, size, tracking, text.substr(line.start), line.count);
}

}  // namespace drux
