// font3d - KFont3D: the glyph geometry and metrics of one outline face, style, tessellation and
// extrusion, and the process-wide font cache that shares them between text objects and lists.
//
// A font is built in two halves. The CPU half (at construction) reads each glyph's outline in em
// units from the platform (platform/font_outline.h), flattens its curves to the chordal
// deviation, tessellates the contours with the GLU tessellator (non-zero winding) and, when the
// extrusion is positive, adds the side walls and a back face at z = -extrusion; it also measures
// the six metrics per glyph. The GL half compiles 256 display lists on the first draw in the
// current context: codes 0..31 are empty lists (so a control character in a text never calls a
// list that belongs to someone else) and codes 32..255 draw their glyph and end by translating
// by the glyph's advance. `listBase` is the list of code 32.
//
// Cache (GetFont): keyed by FontKey, but a hit also compares the full (face, bold, italic,
// deviation, extrusion) request, because the XOR key collides (italic at one tessellation and
// upright at another can share a key). Past 50 fonts the cache lets go of all of them; fonts
// still held by objects live on until those objects go.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font_outline.h"

namespace drux {

inline constexpr int kGlyphCount = 224;  // codes 32..255
inline constexpr int kFontCacheLimit = 50;

// The six values GDI reports per outline glyph, in em units.
struct KGlyphMetrics {
  float blackBoxX = 0, blackBoxY = 0;  // extent of the ink
  float originX = 0, originY = 0;      // upper-left corner of the ink from the pen position
  float cellIncX = 0, cellIncY = 0;    // pen advance
};

struct KMeshVertex {
  float x, y, z;
  float nx, ny, nz;
};

// A triangle list (three vertices per triangle), counter-clockwise seen from outside.
struct KGlyphMesh {
  std::vector<KMeshVertex> triangles;
  size_t TriangleCount() const { return triangles.size() / 3; }
};

struct KContourPoint {
  float x, y;
};
using KContours = std::vector<std::vector<KContourPoint>>;

// Curves flattened so no chord strays further than `deviation` em from its curve (a deviation of
// 0 is read as one font unit, 1/2048 em). Repeated points and a closing point equal to the first
// are dropped; contours with fewer than three points are dropped.
KContours FlattenOutline(const KEmOutline& outline, float deviation);
// Front face at z = 0 (normal +z); with extrusion > 0 also the walls and the back face.
KGlyphMesh BuildGlyphMesh(const KContours& contours, float extrusion);
// Metrics of a glyph from its flattened contours and advance.
KGlyphMetrics MeasureGlyph(const KContours& contours, float advance);

// StringHash64(face) ^ bold ^ italic * 100 ^ int64(deviation * 1e6) ^ int64(extrusion * 1e8);
// 0 for no face (null or empty).
uint64_t FontKey(const char* face, bool bold, bool italic, float deviation, float extrusion);

class KFont3D {
 public:
  // Builds the CPU half. No face (null or empty) builds nothing; a face that cannot be read
  // gives listBase -1. Metrics are zero wherever nothing was built.
  KFont3D(const char* face, bool bold, bool italic, float deviation, float extrusion);
  ~KFont3D();
  KFont3D(const KFont3D&) = delete;
  KFont3D& operator=(const KFont3D&) = delete;

  std::array<KGlyphMetrics, kGlyphCount> glyphMetrics{};
  // 0 without a face, -1 when building failed; otherwise the list of code 32 once compiled
  // (CompileLists), and 1 before that.
  int listBase = 0;
  uint64_t key = 0;
  float maxGlyphHeight = 0;

  std::string face;
  bool bold = false, italic = false;
  float deviation = 0, extrusion = 0;
  std::vector<KGlyphMesh> meshes;  // kGlyphCount, empty without a face

  bool Usable() const { return listBase > 0; }
  // Compiles the display lists in the current context on the first call; returns listBase.
  int CompileLists();
  bool Matches(const std::string& f, bool b, bool i, float d, float e) const {
    return face == f && bold == b && italic == i && deviation == d && extrusion == e;
  }

 private:
  uint32_t firstList_ = 0;  // the list of code 0
};

using KFontRef = std::shared_ptr<KFont3D>;

// The shared font for a request; deviation and extrusion at or below 0 become 0.
KFontRef GetFont(const char* face, bool bold, bool italic, float deviation, float extrusion);
int FontCacheSize();
void ClearFontCache();

// The face of the font table for a Font index; null (no face) outside 0..10.
const char* FontFaceForIndex(int index);
// 1 / (t^2 + 0.01) with t the Tesselation parameter limited to [0, 250].
float DeviationFromTesselation(float tesselation);

}  // namespace drux
