// bitmap_font - see bitmap_font.h.
#include "gl/bitmap_font.h"

#include <cstring>
#include <memory>

#include "platform/font_face.h"

namespace drux {

namespace {

// Glyphs for glBitmap, which draws one bit per pixel; a code the face cannot render keeps its
// advance so the text after it stays in place.
bool PlatformGlyphs(const std::string& face, int pixelHeight, bool bold, bool italic,
                    std::vector<KFontGlyph>& glyphs) {
  // A missing face or a pixel height the face refuses returns false before `glyphs` is cleared, so
  // the caller's vector is left as it was.
  std::unique_ptr<KFontFace> font = KFontFace::OpenByName(face, bold, italic);
  if (font == nullptr || !font->SetPixelHeight(pixelHeight)) return false;
  glyphs.clear();
  glyphs.reserve(kBitmapFontListCount);
  for (int i = 0; i < kBitmapFontListCount; ++i) {
    // List i stands for byte code i + 32, which is turned into a code point from the ANSI code
    // before rendering.
    uint32_t codepoint = CodePointFromAnsi(static_cast<uint8_t>(kBitmapFontFirstCode + i));
    KGlyphBitmap g;
    KFontGlyph glyph;
    if (font->RenderGlyph(codepoint, false, g)) {
      glyph = {g.width, g.rows, g.left, g.top, g.advance, std::move(g.coverage)};
    } else {
      // A glyph that fails to render keeps width and rows at 0, so BuildLists compiles it as a
      // zero-size glBitmap that only moves the pen.
      glyph.advance = font->Advance(codepoint);
    }
    glyphs.push_back(std::move(glyph));
  }
  return true;
}

// The provider is a function-local static, so it is set up on first use; SetGlyphProvider assigns
// through this same reference.
KGlyphProvider& Provider() {
  static KGlyphProvider provider = PlatformGlyphs;
  return provider;
}

// glBitmap wants one bit per pixel, most significant bit first, bottom row first.
std::vector<GLubyte> ToBitmapBits(const KFontGlyph& glyph) {
  // Rows are padded to whole bytes: a width of 10 gives 2 bytes per row. That is why BuildLists
  // sets an unpack alignment of 1.
  int rowBytes = (glyph.width + 7) / 8;
  std::vector<GLubyte> bits(static_cast<size_t>(rowBytes) * static_cast<size_t>(glyph.rows), 0);
  for (int row = 0; row < glyph.rows; ++row) {
    const uint8_t* src = glyph.coverage.data() + static_cast<size_t>(row) * glyph.width;
    // The rows are flipped: source row 0 (top) lands in the last destination row, because glBitmap
    // reads bottom row first.
    GLubyte* dst = bits.data() + static_cast<size_t>(glyph.rows - 1 - row) * rowBytes;
    for (int x = 0; x < glyph.width; ++x) {
      // Coverage of 128 or more sets the pixel. x = 10 sets mask 0x80 >> 2 = 0x20 in byte 1.
      if (src[x] >= 128) dst[x / 8] |= static_cast<GLubyte>(0x80u >> (x % 8));
    }
  }
  return bits;
}

bool BuildLists(GLuint base, const std::string& face, int pixelHeight, bool bold, bool italic) {
  std::vector<KFontGlyph> glyphs;
  if (!Provider() || !Provider()(face, pixelHeight, bold, italic, glyphs)) return false;
  // Every one of the 224 lists must get a glyph; a provider that returns any other count makes
  // this attempt fail.
  if (glyphs.size() != static_cast<size_t>(kBitmapFontListCount)) return false;
  GLint oldAlignment = 4;
  // The previous unpack alignment is saved here and restored after the loop, so the caller's
  // pixel-store state is unchanged.
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < kBitmapFontListCount; ++i) {
    const KFontGlyph& g = glyphs[static_cast<size_t>(i)];
    // A glyph whose coverage is shorter than width × rows is treated as invalid and keeps only its
    // advance, so ToBitmapBits never reads past the vector.
    bool valid = g.width >= 0 && g.rows >= 0 &&
                 g.coverage.size() >= static_cast<size_t>(g.width) * static_cast<size_t>(g.rows);
    std::vector<GLubyte> bits = valid ? ToBitmapBits(g) : std::vector<GLubyte>{};
    glNewList(base + static_cast<GLuint>(i), GL_COMPILE);
    if (valid && g.width > 0 && g.rows > 0) {
      // The origin is measured from the bitmap's lower-left corner. With top 10 and rows 12, yorig
      // = 2, so two rows hang below the baseline.
      glBitmap(g.width, g.rows, static_cast<GLfloat>(-g.left), static_cast<GLfloat>(g.rows - g.top),
               static_cast<GLfloat>(g.advance), 0, bits.data());
    } else {
      glBitmap(0, 0, 0, 0, static_cast<GLfloat>(g.advance), 0, nullptr);
    }
    glEndList();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
  return true;
}

}  // namespace

void SetGlyphProvider(KGlyphProvider provider) {
  Provider() = provider ? std::move(provider) : KGlyphProvider(PlatformGlyphs);
}

GLint CreateBitmapFont(const std::string& faceName, int pixelHeight, bool bold, bool italic) {
  // A result of 0 means no lists could be reserved; -1 is returned so DrawBitmapText and
  // DeleteFontLists skip it.
  GLuint base = glGenLists(kBitmapFontListCount);
  if (base == 0) return -1;
  // One more try before giving up: a face lookup can fail while the font cache is rebuilt.
  if (BuildLists(base, faceName, pixelHeight, bold, italic) ||
      BuildLists(base, faceName, pixelHeight, bold, italic)) {
    return static_cast<GLint>(base);
  }
  // On a second failure the reserved names are released, so a failed font leaks no lists.
  glDeleteLists(base, kBitmapFontListCount);
  return -1;
}

void DrawBitmapText(GLint listBase, const KVector3* position, const char* text) {
  if (text == nullptr || listBase <= 0) return;
  if (position != nullptr) glRasterPos3f(position->x, position->y, position->z);
  glPushAttrib(GL_LIST_BIT);
  // Subtracting 32 makes byte c call list base + (c - 32). Pushing GL_LIST_BIT restores the
  // caller's list base afterwards.
  glListBase(static_cast<GLuint>(listBase - kBitmapFontFirstCode));
  // GL_UNSIGNED_BYTE reads bytes 128..255 as 128..255, not as negative offsets. The length comes
  // from strlen, so the zero terminator is never drawn.
  glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
  glPopAttrib();
}

void DeleteFontLists(GLint listBase) {
  if (listBase > 0) glDeleteLists(static_cast<GLuint>(listBase), kBitmapFontListCount);
}

}  // namespace drux
