// font_outline - FreeType outlines in em units (see font_outline.h).
//
// Shares the process's FreeType library instance with the bitmap glyphs (freetype_library.h).
#include "platform/font_outline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "platform/font_face.h"
#include "platform/freetype_library.h"

namespace drux {

// Owns the FreeType face. The destructor releases it, so an early return from Open that drops the
// Impl also closes a face that was already opened.
struct KOutlineFont::Impl {
  FT_Face face = nullptr;
  bool symbol = false;
  bool emboldenSynth = false;
  bool obliqueSynth = false;
  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
  }
};

KOutlineFont::KOutlineFont(std::unique_ptr<Impl> impl, std::string family)
    : impl_(std::move(impl)), family_(std::move(family)) {}

KOutlineFont::~KOutlineFont() = default;

std::unique_ptr<KOutlineFont> KOutlineFont::Open(std::string_view name, bool bold, bool italic) {
  FT_Library lib = FreeTypeLibrary();
  const KFontMatch match = FindFontFace(name, bold, italic);
  if (lib == nullptr || match.file.empty()) return nullptr;
  auto impl = std::make_unique<Impl>();
  if (FT_New_Face(lib, match.file.c_str(), match.faceIndex, &impl->face) != 0) {
    // Cleared so that the destructor, which runs when impl goes out of scope here, only closes a
    // face that was actually opened.
    impl->face = nullptr;
    return nullptr;
  }
  // Bitmap-only faces and a zero units per em cannot give em-unit outlines, because every
  // coordinate below is divided by units_per_EM.
  if (!FT_IS_SCALABLE(impl->face) || impl->face->units_per_EM == 0) return nullptr;
  // The symbol path is taken only when the face lacks a Unicode charmap but has a symbol one. If
  // both selections fail, symbol stays false and lookups use whatever charmap the face already
  // had.
  if (FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE) != 0 &&
      FT_Select_Charmap(impl->face, FT_ENCODING_MS_SYMBOL) == 0)
    impl->symbol = true;
  impl->emboldenSynth = bold && !match.bold;
  impl->obliqueSynth = italic && !match.italic;
  return std::unique_ptr<KOutlineFont>(new KOutlineFont(std::move(impl), match.family));
}

bool KOutlineFont::SymbolCharmap() const {
  return impl_->symbol;
}

bool KOutlineFont::Glyph(uint8_t byte, KEmOutline& out) {
  out = KEmOutline{};
  FT_Face face = impl_->face;
  FT_UInt index = 0;
  if (impl_->symbol) {
    // Symbol faces keep glyph b at 0xF000 + b, so byte 0x41 looks up U+F041. A face that maps
    // plain bytes is tried second, and a failed lookup leaves index 0, the missing glyph.
    index = FT_Get_Char_Index(face, 0xF000u + byte);
    if (index == 0) index = FT_Get_Char_Index(face, byte);
  } else {
    index = FT_Get_Char_Index(face, CodePointFromAnsi(byte));
  }
  // Loaded unscaled and unhinted, the coordinates and metrics come back in font units, and the
  // division by em below turns them into em units.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return false;
  FT_GlyphSlot slot = face->glyph;
  const float em = static_cast<float>(face->units_per_EM);
  FT_Pos advance = slot->metrics.horiAdvance;
  // A glyph without an outline still yields its advance, with no points or contours.
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
    out.advance = static_cast<float>(advance) / em;
    return true;
  }
  FT_Outline& o = slot->outline;
  if (impl_->emboldenSynth) {
    // With 2048 units per em the strength is 85 units. The advance grows by the same amount so
    // that emboldened letters keep their spacing.
    const FT_Pos strength = face->units_per_EM / 24;
    FT_Outline_Embolden(&o, strength);
    advance += strength;
  }
  if (impl_->obliqueSynth) {
    // x += 0.2 y, in 16.16 fixed point.
    FT_Matrix shear{0x10000, 0x3333, 0, 0x10000};
    // At y = 1000 units a point moves 200 units right. The baseline (y = 0) stays put, so the
    // advance is unchanged.
    FT_Outline_Transform(&o, &shear);
  }
  // This test runs after emboldening and shearing so that it sees the final outline. Reversing
  // turns PostScript-wound contours into the TrueType winding.
  if (FT_Outline_Get_Orientation(&o) == FT_ORIENTATION_POSTSCRIPT) FT_Outline_Reverse(&o);
  out.advance = static_cast<float>(advance) / em;
  out.points.reserve(static_cast<size_t>(o.n_points));
  for (int i = 0; i < o.n_points; ++i) {
    const char tag = FT_CURVE_TAG(o.tags[i]);
    out.points.push_back({static_cast<float>(o.points[i].x) / em,
                          static_cast<float>(o.points[i].y) / em, tag == FT_CURVE_TAG_ON,
                          tag == FT_CURVE_TAG_CUBIC});
  }
  // FreeType stores the index of each contour's last point, which is the form contourEnds uses.
  out.contourEnds.assign(o.contours, o.contours + o.n_contours);
  return true;
}

}  // namespace drux
