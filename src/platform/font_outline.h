// font_outline - glyph outlines in em units for extruded 3D text (the outline-font builder's
// platform half; the tessellation lives in src/text/).
//
// Outlines are read unscaled and unhinted from the font file and divided by the face's units
// per em, so one em is 1.0, y up, origin on the baseline at the pen position. Contours are
// reoriented where needed so the filled side is always on the right of a contour's direction
// (the TrueType convention): outer contours run clockwise, holes counter-clockwise.
//
// Faces come from FindFontFace (font_face.h), whose substitution table maps the names of the
// font table to installed faces: Arial -> Liberation Sans, Times New Roman -> Liberation Serif,
// Courier New -> Liberation Mono (metric-compatible, fonts-liberation2), Verdana -> DejaVu Sans,
// Impact -> DejaVu Sans Condensed Bold; Wingdings and Webdings -> the symbol faces of
// fonts-wine; the custom faces (RUDAZ_EZ, RURType V2 Regular/Light, Untitled) have no installed
// counterpart and use the default face.
// Bytes 128..255 are Windows-1252; a face that only has a symbol charmap is read through it
// (byte b -> 0xF000 + b, as the symbol fonts store their glyphs). Bold and italic missing from
// the file are synthesised on the outline (emboldening by 1/24 em, a 0.2 em shear per em).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace drux {

struct KEmOutline {
  struct Point {
    float x, y;
    bool onCurve;
    bool cubic;  // a control point of a cubic segment (else conic)
  };
  std::vector<Point> points;
  std::vector<int> contourEnds;  // last point index of each contour
  float advance = 0;             // pen advance in em
};

class KOutlineFont {
 public:
  ~KOutlineFont();
  KOutlineFont(const KOutlineFont&) = delete;
  KOutlineFont& operator=(const KOutlineFont&) = delete;

  // Null when no face file can be opened.
  static std::unique_ptr<KOutlineFont> Open(std::string_view name, bool bold, bool italic);

  // The outline of the glyph for one byte of Windows-1252 text (or of the symbol charmap).
  // A byte the face lacks gives its missing glyph. False only when the glyph cannot be loaded.
  bool Glyph(uint8_t byte, KEmOutline& out);
  const std::string& Family() const { return family_; }
  bool SymbolCharmap() const;

 private:
  struct Impl;
  KOutlineFont(std::unique_ptr<Impl> impl, std::string family);
  std::unique_ptr<Impl> impl_;
  std::string family_;
};

}  // namespace drux
