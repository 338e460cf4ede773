// gl_bitmap_font - see gl_bitmap_font.h.
#include "app/gl_bitmap_font.h"

#include <cstring>


namespace drux {

namespace {

bool PlatformGlyphs(const std::string& face, int pixelHeight, bool bold, bool italic,
                    std::vector<KFontGlyph>& glyphs) {
  (void)face, (void)pixelHeight, (void)bold, (void)italic, (void)glyphs;
  return false;  // WIRE: platform font layer
}

// A function-local static that starts as PlatformGlyphs. SetGlyphProvider can replace it, and
// BuildLists asks it for glyphs.
KGlyphProvider& Provider() {
  static KGlyphProvider provider = PlatformGlyphs;
  return provider;
}

// glBitmap wants one bit per pixel, most significant bit first, bottom row first.
std::vector<GLubyte> ToBitmapBits(const KFontGlyph& glyph) {
  // Each bitmap row takes whole bytes, so a width of 10 uses 2 bytes with 6 zero pad bits. The
  // rows are packed with no gaps, which is why BuildLists sets the unpack alignment to 1.
  int rowBytes = (glyph.width + 7) / 8;
  std::vector<GLubyte> bits(static_cast<size_t>(rowBytes) * static_cast<size_t>(glyph.rows), 0);
  for (int row = 0; row < glyph.rows; ++row) {
    const uint8_t* src = glyph.coverage.data() + static_cast<size_t>(row) * glyph.width;
    // Coverage rows run from the top down, so source row 0 is written to the last bitmap row.
    GLubyte* dst = bits.data() + static_cast<size_t>(glyph.rows - 1 - row) * rowBytes;
    for (int x = 0; x < glyph.width; ++x) {
      // A coverage of 128 or more sets the bit. Pixel x = 10 lands in byte 1 with mask 0x80 >> 2 =
      // 0x20.
      if (src[x] >= 128) dst[x / 8] |= static_cast<GLubyte>(0x80u >> (x % 8));
    }
  }
  return bits;
}

// This needs exactly kBitmapFontListCount glyphs from the provider and compiles glyph i into
// display list base + i. It returns false before touching GL state if the provider is empty, fails
// or gives the wrong count.
bool BuildLists(GLuint base, const std::string& face, int pixelHeight, bool bold, bool italic) {
  std::vector<KFontGlyph> glyphs;
  if (!Provider() || !Provider()(face, pixelHeight, bold, italic, glyphs)) return false;
  if (glyphs.size() != static_cast<size_t>(kBitmapFontListCount)) return false;
  // The caller's unpack alignment is saved here and restored after the loop.
  GLint oldAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < kBitmapFontListCount; ++i) {
    const KFontGlyph& g = glyphs[static_cast<size_t>(i)];
    // A glyph with a negative size, or with less coverage than width times rows, is drawn as
    // nothing but still advances.
    bool valid = g.width >= 0 && g.rows >= 0 &&
                 g.coverage.size() >= static_cast<size_t>(g.width) * static_cast<size_t>(g.rows);
    std::vector<GLubyte> bits = valid ? ToBitmapBits(g) : std::vector<GLubyte>{};
    glNewList(base + static_cast<GLuint>(i), GL_COMPILE);
    if (valid && g.width > 0 && g.rows > 0) {
      // The origin (-left, rows - top) places the bitmap against the pen. With top 7 and rows 9
      // the origin is at 2, so two rows hang below the baseline. The advance then moves the raster
      // position on.
      glBitmap(g.width, g.rows, static_cast<GLfloat>(-g.left), static_cast<GLfloat>(g.rows - g.top),
               static_cast<GLfloat>(g.advance), 0, bits.data());
    } else {
      // A glyph with no pixels, such as a blank one, still compiles a list that moves the raster
      // position by its advance.
      glBitmap(0, 0, 0, 0, static_cast<GLfloat>(g.advance), 0, nullptr);
    }
    glEndList();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
  return true;
}

}  // namespace

// An empty provider puts the default one back, so Provider() is always callable afterwards.
void SetGlyphProvider(KGlyphProvider provider) {
  Provider() = provider ? std::move(provider) : KGlyphProvider(PlatformGlyphs);
}

// Codes from 0x80 to 0x9F are looked up in the table. Every other code is returned unchanged.
uint32_t Cp1252ToUnicode(uint8_t code) {
  static const uint16_t k80to9F[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (code >= 0x80 && code <= 0x9F) return k80to9F[code - 0x80];
  return code;
}

// Returns -1 if GL gives no list names or both build attempts fail, and deletes the reserved lists
// in the failure case. On success it returns the first list name.
GLint CreateBitmapFont(const std::string& faceName, int pixelHeight, bool bold, bool italic) {
  GLuint base = glGenLists(kBitmapFontListCount);
  if (base == 0) return -1;
  // The classic builder was asked twice before giving up.
  if (BuildLists(base, faceName, pixelHeight, bold, italic) ||
      BuildLists(base, faceName, pixelHeight, bold, italic)) {
    return static_cast<GLint>(base);
  }
  glDeleteLists(base, kBitmapFontListCount);
  return -1;
}

// Each byte c of the text calls list listBase + (c - kBitmapFontFirstCode). The push and pop of
// GL_LIST_BIT give the caller back its list base. A null position draws from the current raster
// position, which is where the previous text ended.
void DrawBitmapText(GLint listBase, const KVector3* position, const char* text) {
  if (text == nullptr || listBase <= 0) return;
  if (position != nullptr) glRasterPos3f(position->x, position->y, position->z);
  glPushAttrib(GL_LIST_BIT);
  glListBase(static_cast<GLuint>(listBase - kBitmapFontFirstCode));
  glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
  glPopAttrib();
}

void DeleteFontLists(GLint listBase) {
  // A base that is not positive, such as the -1 from a failed CreateBitmapFont, is ignored.
  if (listBase > 0) glDeleteLists(static_cast<GLuint>(listBase), kBitmapFontListCount);
}

}  // namespace drux
