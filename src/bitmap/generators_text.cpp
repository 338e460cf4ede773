// generators_text - Text: a white-on-black text mask rendered at 1x, 2x or 4x and box-filtered
// down to the bitmap.
//
// The layout follows the rules of a word-breaking text box: the text (with LetterSpace blanks
// after every character) is set in the rectangle from (PosX, PosY) to the bitmap's bottom-right
// corner, broken into lines between words when a word would run past the right edge and at line
// breaks, aligned left, centred or right, never clipped. Characters are bytes of the ANSI code
// page; "&" is an ordinary character. Glyphs come from platform/font_face (FreeType), 1-bit
// unless AASampling is 3. The surface has one byte per pixel instead of four; the reduction reads
// the same first byte of each pixel.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/exec_util.h"
#include "bitmap/operators.h"
#include "engine/param_slots.h"
#include "platform/font_face.h"

namespace drux {

namespace {

struct KTextLine {
  std::vector<uint32_t> chars;
  int64_t width = 0;
};

// Opened faces, by font index and style; kept for the process like the GDI font cache.
KFontFace* FaceFor(int font, bool bold, bool italic) {
  static std::map<int, std::unique_ptr<KFontFace>> faces;
  int key = font * 4 + (bold ? 1 : 0) + (italic ? 2 : 0);
  auto it = faces.find(key);
  if (it == faces.end())
    it = faces.emplace(key, KFontFace::OpenByName(FontTableName(font), bold, italic)).first;
  return it->second.get();
}

// Word-breaking layout: words are runs without blanks; a line ends at a line break, or before a
// word that would pass `width` (a word longer than the width stands alone on its line). Blanks
// where a line was broken are dropped.
std::vector<KTextLine> Layout(const std::vector<uint32_t>& text, KFontFace& face, int64_t width) {
  std::map<uint32_t, int> advanceCache;
  auto advance = [&](uint32_t c) {
    auto it = advanceCache.find(c);
    if (it == advanceCache.end()) it = advanceCache.emplace(c, face.Advance(c)).first;
    return static_cast<int64_t>(it->second);
  };
  std::vector<KTextLine> lines(1);
  size_t i = 0;
  while (i < text.size()) {
    uint32_t c = text[i];
    if (c == '\r' || c == '\n') {
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      lines.emplace_back();
      continue;
    }
    // One word with the blanks in front of it.
    size_t j = i;
    int64_t blanks = 0, word = 0;
    while (j < text.size() && text[j] == ' ') blanks += advance(text[j++]);
    size_t wordStart = j;
    while (j < text.size() && text[j] != ' ' && text[j] != '\r' && text[j] != '\n')
      word += advance(text[j++]);
    KTextLine& line = lines.back();
    if (!line.chars.empty() && word > 0 && line.width + blanks + word > width) {
      KTextLine next;
      next.chars.assign(text.begin() + static_cast<std::ptrdiff_t>(wordStart),
                        text.begin() + static_cast<std::ptrdiff_t>(j));
      next.width = word;
      lines.push_back(std::move(next));
    } else {
      line.chars.insert(line.chars.end(), text.begin() + static_cast<std::ptrdiff_t>(i),
                        text.begin() + static_cast<std::ptrdiff_t>(j));
      line.width += blanks + word;
    }
    i = j;
  }
  return lines;
}

void DrawGlyph(const KGlyphBitmap& g, int64_t penX, int64_t baseline, uint8_t* surface, int64_t w) {
  for (int r = 0; r < g.rows; ++r) {
    int64_t y = baseline - g.top + r;
    if (y < 0 || y >= w) continue;
    uint8_t* row = surface + y * w;
    const uint8_t* src = g.coverage.data() + static_cast<size_t>(r) * static_cast<size_t>(g.width);
    for (int c = 0; c < g.width; ++c) {
      int64_t x = penX + g.left + c;
      if (x < 0 || x >= w) continue;
      row[x] = std::max(row[x], src[c]);
    }
  }
}

}  // namespace

void ExecText() {
  namespace P = params::Text;
  KExecContext& ctx = ExecContext();
  KBitmap* out = AllocateGeneratorOutput(P::kSize);
  if (out == nullptr) return;
  const int64_t side = out->side;
  // An empty text draws nothing; the pixels are cleared so that the output is defined.
  std::string_view text = ctx.String();
  if (text.empty()) {
    out->clear();
    return;
  }
  const float scale = resolutionScale(side);
  const int aa = std::clamp(ctx.Int(P::kAASampling), 0, 3);
  const int64_t k = int64_t{1} << std::min(aa, 2);
  const int64_t w = side * k;
  const int64_t left =
      TruncToInt64(static_cast<float>(ctx.Int(P::kPosX)) / scale * static_cast<float>(k));
  const int64_t top =
      TruncToInt64(static_cast<float>(ctx.Int(P::kPosY)) / scale * static_cast<float>(k));
  // Character height in surface pixels; a glyph taller than the surface cannot show more than
  // the surface, so the height is held there (and within what the rasteriser takes).
  int64_t height = ScaledPosition(static_cast<float>(ctx.Int(P::kFontSize)), scale);
  height = std::min<int64_t>(std::abs(height) * k, std::min<int64_t>(w, 16384));
  const int letterSpace = std::clamp(ctx.Int(P::kLetterSpace), 0, 100);
  const int style = ctx.Int(P::kStyle);
  const int format = ((ctx.Int(P::kFormat) % 3) + 3) % 3;
  const int font = std::clamp(ctx.Int(P::kFont), 0, kFontTableSize - 1);

  std::vector<uint8_t> surface(static_cast<size_t>(w * w), 0);
  KFontFace* face = FaceFor(font, (style & 1) != 0, (style & 2) != 0);
  if (face != nullptr && height > 0 && face->SetPixelHeight(static_cast<int>(height))) {
    std::vector<uint32_t> chars;
    chars.reserve(text.size() * static_cast<size_t>(letterSpace + 1));
    for (char ch : text) {
      chars.push_back(CodePointFromAnsi(static_cast<uint8_t>(ch)));
      chars.insert(chars.end(), static_cast<size_t>(letterSpace), ' ');
    }
    const KFontMetrics m = face->Metrics();
    const std::vector<KTextLine> lines = Layout(chars, *face, w - left);
    const bool antialiased = aa == 3;
    std::map<uint32_t, KGlyphBitmap> glyphs;
    int64_t lineTop = top;
    for (const KTextLine& line : lines) {
      if (lineTop >= w) break;
      int64_t penX = left;
      if (format == 1) penX = left + (w - left - line.width) / 2;
      if (format == 2) penX = w - line.width;
      const int64_t baseline = lineTop + m.ascent;
      for (uint32_t c : line.chars) {
        auto it = glyphs.find(c);
        if (it == glyphs.end()) {
          KGlyphBitmap g;
          if (!face->RenderGlyph(c, antialiased, g)) g = KGlyphBitmap{};
          it = glyphs.emplace(c, std::move(g)).first;
        }
        DrawGlyph(it->second, penX, baseline, surface.data(), w);
        penX += it->second.advance;
      }
      lineTop += m.lineHeight;
    }
  }
  if (k == 1)
    greyFromBytes(surface.data(), out->pixels, side, side, 1);
  else if (k == 2)
    halveGreyFromBytes(surface.data(), out->pixels, side, 1);
  else
    halveBytesThenGrey(surface.data(), out->pixels, side, 1);
}

}  // namespace drux
