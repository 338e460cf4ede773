// font3d - glyph flattening, tessellation, extrusion, display lists and the font cache (see
// font3d.h).
//
// Sections: [SECTION] Flattening, [SECTION] Tessellation and extrusion, [SECTION] KFont3D,
// [SECTION] Cache.
#include "text/font3d.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

#include "foundation/diagnostics.h"
#include "foundation/string_hash.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "platform/font_face.h"

#ifndef CALLBACK
#define CALLBACK
#endif

namespace drux {

// [SECTION] Flattening

namespace {

// Lower bound on the chord deviation, so that a zero deviation cannot make CurveSteps divide by
// zero.
constexpr float kMinDeviation = 1.0f / 2048.0f;
constexpr int kMaxCurveSteps = 64;

// Consecutive duplicate points are dropped, so zero-length edges do not reach the tessellator.
void PushPoint(std::vector<KContourPoint>& c, float x, float y) {
  if (!c.empty() && c.back().x == x && c.back().y == y) return;
  c.push_back({x, y});
}

// Uniform steps whose chord error stays within the deviation: a segment of parameter length h
// strays at most |f''| h^2 / 8 from its curve.
int CurveSteps(float secondDerivative, float deviation) {
  // Example: second derivative 2 and deviation 1/16 give sqrt(2 / 0.5) = 2 steps. A straight curve
  // gives 0, which is clamped up to 1.
  const float n = std::ceil(std::sqrt(secondDerivative / (8.0f * deviation)));
  return std::clamp(static_cast<int>(n), 1, kMaxCurveSteps);
}

void Conic(std::vector<KContourPoint>& c, KContourPoint p0, KContourPoint p1, KContourPoint p2,
           float deviation) {
  const float ax = p0.x - 2 * p1.x + p2.x, ay = p0.y - 2 * p1.y + p2.y;
  // A quadratic's second derivative is the constant 2(p0 - 2p1 + p2).
  const int n = CurveSteps(2.0f * std::hypot(ax, ay), deviation);
  // Stepping starts at t = 1/n because p0 is already in the contour; the last step (u = 0) lands
  // exactly on p2.
  for (int i = 1; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
    PushPoint(c, u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
              u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y);
  }
}

void Cubic(std::vector<KContourPoint>& c, KContourPoint p0, KContourPoint p1, KContourPoint p2,
           KContourPoint p3, float deviation) {
  const float a = std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
  const float b = std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y);
  // A cubic's second derivative is 6 times a blend of its two control differences, so 6 times the
  // larger one bounds it.
  const int n = CurveSteps(6.0f * std::max(a, b), deviation);
  for (int i = 1; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
    const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    PushPoint(c, w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
              w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y);
  }
}

}  // namespace

KContours FlattenOutline(const KEmOutline& outline, float deviation) {
  deviation = std::max(deviation, kMinDeviation);
  KContours result;
  int first = 0;
  // Each entry is the index of the last point of a contour. An end that goes backwards or past the
  // points stops the scan, keeping the contours already flattened.
  for (int end : outline.contourEnds) {
    if (end < first || end >= static_cast<int>(outline.points.size())) break;
    const int n = end - first + 1;
    // Indices wrap modulo the contour length, so walking past the last point continues at the
    // contour's first point.
    auto at = [&](int i) { return outline.points[static_cast<size_t>(first + (i % n))]; };
    // Start at an on-curve point; a contour of control points only starts at the midpoint of
    // its first two.
    int start = -1;
    for (int i = 0; i < n; ++i)
      if (at(i).onCurve) {
        start = i;
        break;
      }
    std::vector<KContourPoint> c;
    KContourPoint cur;
    if (start >= 0) {
      cur = {at(start).x, at(start).y};
    } else {
      start = 0;
      cur = {(at(0).x + at(1).x) * 0.5f, (at(0).y + at(1).y) * 0.5f};
    }
    PushPoint(c, cur.x, cur.y);
    const KContourPoint startPoint = cur;
    int i = 1;
    // Walking i from 1 to n returns to the start point, which closes the contour.
    while (i <= n) {
      const KEmOutline::Point p = at(start + i);
      if (p.onCurve) {
        PushPoint(c, p.x, p.y);
        cur = {p.x, p.y};
        ++i;
      } else if (p.cubic) {
        const KEmOutline::Point q = at(start + i + 1);
        const KEmOutline::Point r = at(start + i + 2);
        // A cubic whose end would lie past the closing point ends at the exact start point
        // instead.
        const KContourPoint end3 = (i + 2 > n) ? startPoint : KContourPoint{r.x, r.y};
        Cubic(c, cur, {p.x, p.y}, {q.x, q.y}, end3, deviation);
        cur = end3;
        i += 3;
      } else {
        const KEmOutline::Point q = at(start + i + 1);
        KContourPoint end2;
        // A control point followed by another control point ends at their midpoint. Example: on A,
        // off P, off Q, on B gives conics A-P-mid(P,Q) and mid(P,Q)-Q-B.
        if (i + 1 > n) {
          end2 = startPoint;
        } else if (q.onCurve) {
          end2 = {q.x, q.y};
        } else {
          end2 = {(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f};
        }
        Conic(c, cur, {p.x, p.y}, end2, deviation);
        cur = end2;
        // The step is 2 only when q is an on-curve end, which is consumed. Otherwise q stays to
        // serve as the next control point.
        i += (i + 1 <= n && q.onCurve) ? 2 : 1;
      }
    }
    while (c.size() > 1 && c.back().x == c.front().x && c.back().y == c.front().y) c.pop_back();
    // Fewer than three distinct points enclose no area.
    if (c.size() >= 3) result.push_back(std::move(c));
    first = end + 1;
  }
  return result;
}

KGlyphMetrics MeasureGlyph(const KContours& contours, float advance) {
  KGlyphMetrics m;
  m.cellIncX = advance;
  // With no points, x0 stays above x1 and the box and origin keep their defaults.
  float x0 = 3.4e38f, y0 = 3.4e38f, x1 = -3.4e38f, y1 = -3.4e38f;
  for (const auto& c : contours)
    for (const KContourPoint& p : c) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
  if (x0 <= x1) {
    m.blackBoxX = x1 - x0;
    m.blackBoxY = y1 - y0;
    m.originX = x0;
    // The origin is the box's top-left corner. Example: points (0,0) and (0.5,0.7) give a 0.5 x
    // 0.7 box with origin (0, 0.7).
    m.originY = y1;
  }
  return m;
}

// [SECTION] Tessellation and extrusion

namespace {

struct TessState {
  // push_back on a deque never moves existing elements, so the addresses handed to gluTessVertex
  // and returned from the combine callback stay valid until the output is read.
  std::deque<std::array<GLdouble, 3>> store;  // stable addresses for the tessellator
  std::vector<const GLdouble*> out;           // three per triangle
  bool failed = false;
};

void CALLBACK OnBegin(GLenum, void*) {}
void CALLBACK OnEdgeFlag(GLboolean, void*) {}  // its presence keeps the output to triangles
void CALLBACK OnVertex(void* vertex, void* data) {
  static_cast<TessState*>(data)->out.push_back(static_cast<const GLdouble*>(vertex));
}
// An intersection vertex is created by the tessellator; it is stored here and its address is
// handed back.
void CALLBACK OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** outData, void* data) {
  auto* s = static_cast<TessState*>(data);
  s->store.push_back({coords[0], coords[1], coords[2]});
  *outData = s->store.back().data();
}
// Any tessellation error leaves the mesh empty.
void CALLBACK OnError(GLenum, void* data) {
  static_cast<TessState*>(data)->failed = true;
}

void PushTriangle(KGlyphMesh& m, const KMeshVertex& a, const KMeshVertex& b, const KMeshVertex& c) {
  m.triangles.push_back(a);
  m.triangles.push_back(b);
  m.triangles.push_back(c);
}

}  // namespace

KGlyphMesh BuildGlyphMesh(const KContours& contours, float extrusion) {
  KGlyphMesh mesh;
  if (contours.empty()) return mesh;
  TessState state;
  GLUtesselator* tess = gluNewTess();
  if (tess == nullptr) return mesh;
  using Fn = void(CALLBACK*)();
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Fn>(&OnBegin));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Fn>(&OnEdgeFlag));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Fn>(&OnVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Fn>(&OnCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Fn>(&OnError));
  // Under the nonzero rule, overlapping contours of one direction fill as one shape, and a hole
  // must run the other way.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  // A fixed normal keeps the projection in the xy plane instead of one computed from the points.
  gluTessNormal(tess, 0, 0, 1);
  gluTessBeginPolygon(tess, &state);
  for (const auto& c : contours) {
    gluTessBeginContour(tess);
    for (const KContourPoint& p : c) {
      state.store.push_back({p.x, p.y, 0});
      gluTessVertex(tess, state.store.back().data(), state.store.back().data());
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  if (state.failed) return mesh;

  // Example: extrusion 0.2 puts the back face at z = -0.2.
  const float back = -std::max(extrusion, 0.0f);
  // Only complete triples are used.
  for (size_t t = 0; t + 2 < state.out.size(); t += 3) {
    const GLdouble *a = state.out[t], *b = state.out[t + 1], *c = state.out[t + 2];
    // Zero-area triangles along straight runs of a contour are kept: they carry the edges that
    // join the neighbouring triangles to the walls, so dropping them would open the mesh.
    const double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    if (area < 0) std::swap(b, c);  // front faces counter-clockwise seen from +z
    auto v = [](const GLdouble* p, float z, float nz) {
      return KMeshVertex{static_cast<float>(p[0]), static_cast<float>(p[1]), z, 0, 0, nz};
    };
    PushTriangle(mesh, v(a, 0, 1), v(b, 0, 1), v(c, 0, 1));
    // The back copy swaps b and c so that it faces -z.
    if (extrusion > 0) PushTriangle(mesh, v(a, back, -1), v(c, back, -1), v(b, back, -1));
  }
  if (extrusion > 0) {
    // Contours keep the filled side on their right (font_outline.h), so the outward normal of
    // an edge (dx, dy) is (-dy, dx).
    for (const auto& c : contours) {
      for (size_t i = 0; i < c.size(); ++i) {
        const KContourPoint a = c[i], b = c[(i + 1) % c.size()];
        // Example: an edge from (0,0) to (1,0) has its fill below it and gets the outward normal
        // (0,1).
        float nx = -(b.y - a.y), ny = b.x - a.x;
        const float len = std::hypot(nx, ny);
        if (len == 0) continue;
        nx /= len;
        ny /= len;
        const KMeshVertex a0{a.x, a.y, 0, nx, ny, 0}, b0{b.x, b.y, 0, nx, ny, 0};
        const KMeshVertex a1{a.x, a.y, back, nx, ny, 0}, b1{b.x, b.y, back, nx, ny, 0};
        // Each edge becomes a quad from z 0 to the back, split into two triangles.
        PushTriangle(mesh, a0, b0, b1);
        PushTriangle(mesh, a0, b1, a1);
      }
    }
  }
  return mesh;
}

// Bold, italic, deviation (times 1e6) and extrusion (times 1e8) are XORed into the name hash, so
// different requests can share a key. Example: deviation 0.5 contributes 500000.
uint64_t FontKey(const char* face, bool bold, bool italic, float deviation, float extrusion) {
  if (face == nullptr || face[0] == 0) return 0;
  return StringHash64(face) ^ static_cast<uint64_t>(bold ? 1 : 0) ^
         static_cast<uint64_t>(italic ? 100 : 0) ^
         static_cast<uint64_t>(static_cast<int64_t>(deviation * 1000000)) ^
         static_cast<uint64_t>(static_cast<int64_t>(extrusion * 100000000));
}

// [SECTION] KFont3D

KFont3D::KFont3D(const char* faceName, bool boldStyle, bool italicStyle, float dev, float extr) {
  // Negative values and NaN become 0, matching GetFont's normalisation so that keys agree.
  deviation = dev > 0 ? dev : 0;
  extrusion = extr > 0 ? extr : 0;
  bold = boldStyle;
  italic = italicStyle;
  if (faceName == nullptr || faceName[0] == 0) return;
  face = faceName;
  key = FontKey(faceName, bold, italic, deviation, extrusion);
  std::unique_ptr<KOutlineFont> font = KOutlineFont::Open(face, bold, italic);
  if (!font) {
    // A face that cannot be opened is marked -1, and CompileLists then returns -1 without touching
    // GL.
    listBase = -1;
    return;
  }
  meshes.resize(kGlyphCount);
  float highest = -3.4028235e38f;
  for (int i = 0; i < kGlyphCount; ++i) {
    KEmOutline outline;
    // Glyphs cover codes 32 upward. A code the font lacks keeps default metrics and an empty mesh.
    if (!font->Glyph(static_cast<uint8_t>(i + 32), outline)) continue;
    const KContours contours = FlattenOutline(outline, deviation);
    glyphMetrics[static_cast<size_t>(i)] = MeasureGlyph(contours, outline.advance);
    meshes[static_cast<size_t>(i)] = BuildGlyphMesh(contours, extrusion);
    highest = std::max(highest, glyphMetrics[static_cast<size_t>(i)].blackBoxY);
  }
  maxGlyphHeight = highest;
  // 1 marks the font as built but not yet compiled; CompileLists replaces it with the real base.
  listBase = 1;
}

KFont3D::~KFont3D() {
  if (firstList_ != 0) glDeleteLists(firstList_, 256);
}

int KFont3D::CompileLists() {
  // Lists are compiled once. Later calls, and fonts marked unusable, return the stored base.
  if (listBase <= 0 || firstList_ != 0) return listBase;
  InitGLExtensions();
  const GLuint lists = glGenLists(256);
  if (lists == 0) {
    PrintMessage("%s", "ERROR: outline font display lists could not be allocated.\n");
    listBase = -1;
    return listBase;
  }
  firstList_ = lists;
  // Codes 0 to 31 get empty lists, so every byte value has a list to call.
  for (int code = 0; code < 32; ++code) {
    glNewList(lists + static_cast<GLuint>(code), GL_COMPILE);
    glEndList();
  }
  for (int i = 0; i < kGlyphCount; ++i) {
    glNewList(lists + 32 + static_cast<GLuint>(i), GL_COMPILE);
    const KGlyphMesh& m = meshes[static_cast<size_t>(i)];
    if (!m.triangles.empty()) {
      glBegin(GL_TRIANGLES);
      for (const KMeshVertex& v : m.triangles) {
        glNormal3f(v.nx, v.ny, v.nz);
        glVertex3f(v.x, v.y, v.z);
      }
      glEnd();
    }
    const KGlyphMetrics& g = glyphMetrics[static_cast<size_t>(i)];
    // Each glyph list ends by moving the pen by its advance, so successive glyph lists lay out a
    // line.
    glTranslatef(g.cellIncX, g.cellIncY, 0);
    glEndList();
  }
  // The base returned is the list of code 32, the first glyph.
  listBase = static_cast<int>(lists) + 32;
  return listBase;
}

// [SECTION] Cache

namespace {

// Several fonts may share a key (the XOR collides); each bucket is searched by full request.
// Never destroyed: at exit the GL context is gone before static destructors would delete lists.
std::map<uint64_t, std::vector<KFontRef>>& Cache() {
  static auto* cache = new std::map<uint64_t, std::vector<KFontRef>>;
  return *cache;
}
int gCachedFonts = 0;

}  // namespace

KFontRef GetFont(const char* face, bool bold, bool italic, float deviation, float extrusion) {
  if (deviation <= 0) deviation = 0;
  if (extrusion <= 0) extrusion = 0;
  const uint64_t key = FontKey(face, bold, italic, deviation, extrusion);
  // The whole cache is emptied once the count passes the limit; callers still holding a font keep
  // it through their shared pointer.
  if (gCachedFonts > kFontCacheLimit) ClearFontCache();
  const std::string name = face ? face : "";
  std::vector<KFontRef>& bucket = Cache()[key];
  for (const KFontRef& f : bucket)
    if (f->Matches(name, bold, italic, deviation, extrusion)) return f;
  bucket.push_back(std::make_shared<KFont3D>(face, bold, italic, deviation, extrusion));
  ++gCachedFonts;
  return bucket.back();
}

int FontCacheSize() {
  return gCachedFonts;
}

void ClearFontCache() {
  Cache().clear();
  gCachedFonts = 0;
}

const char* FontFaceForIndex(int index) {
  if (index < 0 || index >= kFontTableSize) return nullptr;
  return FontTableName(index).data();
}

float DeviationFromTesselation(float tesselation) {
  // Example: 10 gives 1 / 100.01, about 0.01, and 0 gives 100. The cap of 250 gives about 1.6e-5,
  // which FlattenOutline then raises to kMinDeviation.
  const float t = tesselation > 0 ? std::min(tesselation, 250.0f) : 0.0f;  // NaN reads 0
  return 1.0f / (t * t + 0.01f);
}

}  // namespace drux
