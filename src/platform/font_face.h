// font_face - font lookup by face name and glyph rasterising, for everything that draws text.
//
// Stands in for the GDI font mapper and GDI text output. Face names (the font table of the
// operators, or any other name) are mapped through fontconfig to installed faces; the names the
// projects use map to metric-compatible faces (Arial -> Liberation Sans, Times New Roman ->
// Liberation Serif, Courier New -> Liberation Mono, Verdana -> DejaVu Sans, Impact -> DejaVu Sans
// Condensed Bold). The symbol slots Wingdings and Webdings find the symbol faces of Debian's
// fonts-wine, read through their symbol charmap (byte b at 0xF000 + b). A name with no installed
// match falls back to the default face, "DejaVu Sans" (kDefaultFontFamily), never to nothing,
// and says so once (PrintMessage, shown under --log).
//
// KFontFace renders single glyphs into 8-bit coverage buffers (antialiased or 1-bit), gives their
// metrics and advances, and their outlines (for extruded 3D text). Sizes are pixels per em: a
// GDI request with a negative height asks for exactly that character height. Bold and italic are
// synthesised when the matched face has no such style. Only this file's .cpp includes FreeType
// and fontconfig.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace drux {

inline constexpr std::string_view kDefaultFontFamily = "DejaVu Sans";
inline constexpr int kFontTableSize = 11;

// The face name of the font table at `index` ("Arial", "Times New Roman", ... "Untitled"); an
// index outside 0..10 gives entry 0.
std::string_view FontTableName(int index);

struct KFontMatch {
  std::string file;    // font file path; empty only when no font at all is installed
  int faceIndex = 0;   // face inside a collection file
  std::string family;  // the family that was found
  bool bold = false;   // whether the file itself has these styles (else they are synthesised)
  bool italic = false;
};

// The installed face for a name and style (see the mapping above). Cached per request.
KFontMatch FindFontFace(std::string_view name, bool bold, bool italic);

struct KFontMetrics {
  int ascent = 0;      // pixels above the baseline
  int descent = 0;     // pixels below it (positive)
  int lineHeight = 0;  // ascent + descent
};

struct KGlyphBitmap {
  int width = 0, rows = 0;
  int left = 0;                   // from the pen position to the bitmap's left column
  int top = 0;                    // from the baseline up to the bitmap's top row
  int advance = 0;                // pen advance in whole pixels
  std::vector<uint8_t> coverage;  // rows x width, 0..255 (1-bit glyphs use 0 and 255)
};

// One glyph outline in pixels at the current size, y up. Points of a contour run from the end of
// the previous contour to contourEnds[i] (inclusive); onCurve false marks a control point
// (conic unless cubic is set).
struct KGlyphOutline {
  struct Point {
    float x, y;
    bool onCurve;
    bool cubic;
  };
  std::vector<Point> points;
  std::vector<int> contourEnds;
  float advance = 0.0f;
};

class KFontFace {
 public:
  ~KFontFace();
  KFontFace(const KFontFace&) = delete;
  KFontFace& operator=(const KFontFace&) = delete;

  // Opens the matched face with the requested styles (synthesised where the file lacks them).
  // Null when the file cannot be opened.
  static std::unique_ptr<KFontFace> Open(const KFontMatch& match, bool bold, bool italic);
  // Opens FindFontFace(name, bold, italic).
  static std::unique_ptr<KFontFace> OpenByName(std::string_view name, bool bold, bool italic);

  // Character height in pixels (1 .. 16384).
  bool SetPixelHeight(int pixels);
  KFontMetrics Metrics() const;
  // Renders one Unicode code point; a code point the face lacks draws its missing-glyph box.
  bool RenderGlyph(uint32_t codepoint, bool antialiased, KGlyphBitmap& out);
  int Advance(uint32_t codepoint);
  bool Outline(uint32_t codepoint, KGlyphOutline& out);
  const std::string& Family() const { return family_; }

 private:
  struct Impl;
  explicit KFontFace(std::unique_ptr<Impl> impl, std::string family);
  std::unique_ptr<Impl> impl_;
  std::string family_;
};

// Windows-1252 (the ANSI code page of the stored texts) to Unicode, for one byte, and back (-1
// for a code point the code page lacks).
uint32_t CodePointFromAnsi(uint8_t byte);
int AnsiFromCodePoint(uint32_t codepoint);

}  // namespace drux
