// text_unit_test - the CPU halves of 3D text, lists and particles: font keys and the font cache,
// glyph meshes of a real face, text layout and bounds from synthetic metrics, the list layout
// pass (scroll, hover, selection, columns), the particle step against independent known answers
// (particles_kat.py) and the generator shared with Lua's math.random.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/op_harness.h"
#include "foundation/crand.h"
#include "foundation/diagnostics.h"
#include "mesh/object_list.h"
#include "platform/font_face.h"
#include "platform/font_outline.h"
#include "script/script_host.h"
#include "text/font3d.h"
#include "text/list_object.h"
#include "text/operators.h"
#include "text/particles.h"
#include "text/register.h"
#include "text/text_layout.h"
#include "text/text_object.h"

namespace drux {
namespace {

using test::OpRunner;

// Runs an object operator into `out`; the first object it made, or null.
KBaseObject* RunInto(OpRunner& op, KObjectList& out, KObjectList* input = nullptr) {
  op.objects.clear();
  if (input != nullptr) op.objects.push_back(input);
  op.Execute(&out);
  return out.empty() ? nullptr : out.At(0);
}

// [SECTION] Font keys and cache

TEST(FontCache, KeyIsTheXorOfItsParts) {
  // From string_hash.py's rule and float32 products (see the values' derivation in the
  // commit): StringHash64("Arial") ^ 1 ^ 100 ^ 500000 ^ 25000000.
  EXPECT_EQ(FontKey("Arial", true, true, 0.5f, 0.25f), 0x2b3b966u);
  EXPECT_EQ(FontKey(nullptr, true, false, 1, 1), 0u);
  EXPECT_EQ(FontKey("", false, false, 1, 1), 0u);
}

TEST(FontCache, EqualRequestsShareAndTheKeyCollisionDoesNot) {
  ClearFontCache();
  KFontRef a = GetFont("Arial", false, false, 100, 0);
  KFontRef b = GetFont("Arial", false, false, 100, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(FontCacheSize(), 1);
  // Negative deviation and extrusion are 0, so they share with the 0 request.
  EXPECT_EQ(GetFont("Arial", false, false, -1, -2), GetFont("Arial", false, false, 0, 0));

  // italic at deviation 1 and upright at 0.999972 have one XOR key, but are different fonts.
  ASSERT_EQ(FontKey("Arial", false, true, 1.0f, 0), FontKey("Arial", false, false, 0.999972f, 0));
  KFontRef italic = GetFont("Arial", false, true, 1.0f, 0);
  KFontRef upright = GetFont("Arial", false, false, 0.999972f, 0);
  EXPECT_NE(italic, upright);
  EXPECT_TRUE(italic->italic);
  EXPECT_FALSE(upright->italic);
  EXPECT_EQ(GetFont("Arial", false, true, 1.0f, 0), italic);
}

TEST(FontCache, FiftyOneFontsEmptyTheCacheOnTheNextRequest) {
  ClearFontCache();
  KFontRef first = GetFont("Arial", false, false, 100, 0);
  for (int i = 1; i < 51; ++i) GetFont("Arial", false, false, 100.0f + static_cast<float>(i), 0);
  EXPECT_EQ(FontCacheSize(), 51);
  // The 52nd request first lets go of all 51, then builds its own.
  KFontRef again = GetFont("Arial", false, false, 100, 0);
  EXPECT_EQ(FontCacheSize(), 1);
  EXPECT_NE(again, first);
  // The font the test still holds survives the purge intact.
  EXPECT_EQ(first->listBase, 1);
  EXPECT_GT(first->glyphMetrics['M' - 32].cellIncX, 0.5f);
}

TEST(FontCache, NoFaceGivesNothingAndZeroMetrics) {
  KFont3D none(nullptr, false, false, 1, 1);
  EXPECT_EQ(none.listBase, 0);
  EXPECT_EQ(none.key, 0u);
  EXPECT_EQ(none.maxGlyphHeight, 0);
  for (const KGlyphMetrics& m : none.glyphMetrics) EXPECT_EQ(m.cellIncX, 0);
  EXPECT_EQ(FontFaceForIndex(11), nullptr);
  EXPECT_EQ(FontFaceForIndex(-1), nullptr);
  EXPECT_STREQ(FontFaceForIndex(1), "Times New Roman");
}

TEST(FontCache, DeviationFromTesselation) {
  EXPECT_FLOAT_EQ(DeviationFromTesselation(0), 100.0f);
  EXPECT_NEAR(DeviationFromTesselation(10), 1.0f / 100.01f, 1e-7f);
  EXPECT_FLOAT_EQ(DeviationFromTesselation(-5), 100.0f);
  EXPECT_FLOAT_EQ(DeviationFromTesselation(1000), 1.0f / (62500.0f + 0.01f));
  EXPECT_FLOAT_EQ(DeviationFromTesselation(std::nanf("")), 100.0f);
}

TEST(TextOperator, SharesFontsAndReadsStyleFontAndTesselation) {
  RegisterTextOperators();
  ClearFontCache();
  auto run = [](int style, int font, float tess, KObjectList& out) {
    OpRunner r("3DText");
    r.Float("FontSize", 640)
        .Text("AB\nC")
        .Int("Style", style)
        .Int("Alignment", 2)
        .Int("Font", font)
        .Vector("Position", 1, 2, 3)
        .Float("Extrusion", 0.5f)
        .Float("Tesselation", tess);
    return static_cast<K3DTextObject*>(RunInto(r, out));
  };
  KObjectList r1, r2, r3, r4;
  K3DTextObject* a = run(3, 0, 10, r1);
  K3DTextObject* b = run(3, 0, 10, r2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->kind, kKind3DText);
  EXPECT_EQ(a->font, b->font);
  EXPECT_TRUE(a->font->bold);
  EXPECT_TRUE(a->font->italic);
  EXPECT_NEAR(a->font->deviation, 0.01f, 1e-5f);
  EXPECT_EQ(a->font->face, "Arial");
  EXPECT_EQ(a->lineCount, 2);
  EXPECT_FLOAT_EQ(a->size, 64);
  EXPECT_EQ(a->alignment, 2);
  EXPECT_FLOAT_EQ(a->extrusion, 0.5f);
  EXPECT_FLOAT_EQ(run(0, 0, 0, r3)->font->deviation, 100);
  // Font 11 is outside the table: no face, nothing drawn, zero metrics; bounds still valid.
  K3DTextObject* none = run(0, 11, 0, r4);
  EXPECT_EQ(none->font->listBase, 0);
  EXPECT_TRUE(none->bounds.LocalValid());
  EXPECT_FLOAT_EQ(none->bounds.localMax.x, 1);
}

// [SECTION] Glyph meshes of a real face

struct EdgeKey {
  float ax, ay, az, bx, by, bz;
  auto Tie() const { return std::tie(ax, ay, az, bx, by, bz); }
  bool operator<(const EdgeKey& o) const { return Tie() < o.Tie(); }
};

TEST(GlyphMesh, ExtrudedGlyphsAreWatertightWithFrontNormalsTowardsZ) {
  std::unique_ptr<KOutlineFont> face = KOutlineFont::Open("Arial", false, false);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->Family(), "Liberation Sans");
  for (const char c : std::string("BO8ae%&@")) {
    SCOPED_TRACE(std::string(1, c));
    KEmOutline outline;
    ASSERT_TRUE(face->Glyph(static_cast<uint8_t>(c), outline));
    const KContours contours = FlattenOutline(outline, 0.002f);
    const KGlyphMesh mesh = BuildGlyphMesh(contours, 0.2f);
    ASSERT_GT(mesh.TriangleCount(), 0u);

    // Every directed edge is matched by exactly one edge running the other way.
    std::map<EdgeKey, int> edges;
    double frontArea = 0;
    for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
      const KMeshVertex* v = &mesh.triangles[t];
      for (int k = 0; k < 3; ++k) {
        const KMeshVertex &a = v[k], &b = v[(k + 1) % 3];
        ++edges[{a.x, a.y, a.z, b.x, b.y, b.z}];
      }
      // Winding agrees with the stored normal.
      const double ux = v[1].x - v[0].x, uy = v[1].y - v[0].y, uz = v[1].z - v[0].z;
      const double wx = v[2].x - v[0].x, wy = v[2].y - v[0].y, wz = v[2].z - v[0].z;
      const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
      // (zero-area triangles of straight contour runs have no winding of their own)
      if (nx != 0 || ny != 0 || nz != 0) {
        EXPECT_GT(nx * v[0].nx + ny * v[0].ny + nz * v[0].nz, 0);
      }
      if (v[0].nz == 1) {
        EXPECT_EQ(v[0].z, 0);
        frontArea += nz / 2;
      }
    }
    for (const auto& [e, n] : edges) {
      EXPECT_EQ(n, 1);
      auto it = edges.find({e.bx, e.by, e.bz, e.ax, e.ay, e.az});
      ASSERT_NE(it, edges.end()) << "open edge at " << e.ax << "," << e.ay << "," << e.az;
      EXPECT_EQ(it->second, 1);
    }
    // The front face covers exactly the glyph: the contours' shoelace areas, filled side on the
    // right (so outer contours count negative).
    double shoelace = 0;
    for (const auto& contour : contours)
      for (size_t i = 0; i < contour.size(); ++i) {
        const KContourPoint &a = contour[i], &b = contour[(i + 1) % contour.size()];
        shoelace += (static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y) / 2;
      }
    EXPECT_NEAR(frontArea, -shoelace, 1e-5);
    EXPECT_GT(frontArea, 0.01);
  }
}

TEST(GlyphMesh, DeviationControlsTheCurvePointsAndMetricsComeFromTheInk) {
  std::unique_ptr<KOutlineFont> face = KOutlineFont::Open("Arial", false, false);
  ASSERT_NE(face, nullptr);
  KEmOutline o;
  ASSERT_TRUE(face->Glyph('O', o));
  auto points = [&](float dev) {
    size_t n = 0;
    for (const auto& c : FlattenOutline(o, dev)) n += c.size();
    return n;
  };
  EXPECT_LT(points(100), points(0.01f));
  EXPECT_LT(points(0.01f), points(0.0005f));
  // A coarse flattening keeps the on-curve and implied points only; a fine one stays within
  // its deviation of the true curve: check the O's extremes against the unflattened outline.
  const KGlyphMetrics fine = MeasureGlyph(FlattenOutline(o, 0.0005f), o.advance);
  float x0 = 1e9f, x1 = -1e9f;
  for (const auto& p : o.points)
    if (p.onCurve) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
  EXPECT_NEAR(fine.originX, x0, 0.001f);
  EXPECT_NEAR(fine.blackBoxX, x1 - x0, 0.002f);
  EXPECT_GT(fine.originY, 0.6f);               // cap height of an O in em
  EXPECT_NEAR(fine.cellIncX, 0.778f, 0.001f);  // Liberation Sans: 1593 of 2048 units

  // Windows-1252: 0x80 is the euro sign, which Liberation Sans has (not the missing box).
  KEmOutline euro, missing;
  ASSERT_TRUE(face->Glyph(0x80, euro));
  ASSERT_TRUE(face->Glyph(0x81, missing));  // unassigned in the code page
  EXPECT_NE(euro.points.size(), missing.points.size());
  // The space has an advance and no ink.
  KEmOutline space;
  ASSERT_TRUE(face->Glyph(' ', space));
  EXPECT_TRUE(BuildGlyphMesh(FlattenOutline(space, 0.01f), 0.2f).triangles.empty());
  EXPECT_GT(space.advance, 0.2f);
}

TEST(GlyphMesh, BoldIsWider) {
  std::unique_ptr<KOutlineFont> regular = KOutlineFont::Open("Courier New", false, false);
  std::unique_ptr<KOutlineFont> bold = KOutlineFont::Open("Courier New", true, false);
  ASSERT_NE(regular, nullptr);
  ASSERT_NE(bold, nullptr);
  KEmOutline r, b;
  ASSERT_TRUE(regular->Glyph('l', r));
  ASSERT_TRUE(bold->Glyph('l', b));
  const KGlyphMetrics mr = MeasureGlyph(FlattenOutline(r, 0.01f), r.advance);
  const KGlyphMetrics mb = MeasureGlyph(FlattenOutline(b, 0.01f), b.advance);
  EXPECT_GT(mb.blackBoxX, mr.blackBoxX);
}

// [SECTION] Symbol slots and fallbacks

// Slots 5 and 6 draw symbols from the symbol faces of fonts-wine (a dependency), read through
// their symbol charmap: byte 0xFC is Wingdings' check mark, not "ü"; byte '4' is Webdings'
// right-pointing play triangle, not a digit.
TEST(SymbolFaces, TheSymbolSlotsDrawSymbolsNotLetters) {
  ASSERT_EQ(FontTableName(5), "Wingdings");
  ASSERT_EQ(FontTableName(6), "Webdings");
  const KFontMatch wingdings = FindFontFace(FontTableName(5), false, false);
  EXPECT_EQ(wingdings.family, "Wingdings");
  EXPECT_NE(wingdings.file.find("wingding.ttf"), std::string::npos) << wingdings.file;
  EXPECT_EQ(FindFontFace(FontTableName(6), false, false).family, "Webdings");

  // 3D text: outlines through the symbol charmap.
  std::unique_ptr<KOutlineFont> outline = KOutlineFont::Open("Wingdings", false, false);
  ASSERT_NE(outline, nullptr);
  EXPECT_TRUE(outline->SymbolCharmap());
  KEmOutline check, letter;
  ASSERT_TRUE(outline->Glyph(0xFC, check));
  ASSERT_TRUE(KOutlineFont::Open("Arial", false, false)->Glyph(0xFC, letter));
  EXPECT_FALSE(check.contourEnds.empty());
  EXPECT_NE(check.points.size(), letter.points.size());

  // Bitmap text: a play triangle, widest at its left edge and coming to a point on the right.
  std::unique_ptr<KFontFace> webdings = KFontFace::OpenByName("Webdings", false, false);
  ASSERT_NE(webdings, nullptr);
  ASSERT_TRUE(webdings->SetPixelHeight(64));
  KGlyphBitmap play;
  ASSERT_TRUE(webdings->RenderGlyph(CodePointFromAnsi('4'), true, play));
  ASSERT_GT(play.width, 8);
  auto inkedRows = [&](int x) {
    int n = 0;
    for (int y = 0; y < play.rows; ++y)
      n += play.coverage[static_cast<size_t>(y * play.width + x)] > 128;
    return n;
  };
  EXPECT_GT(inkedRows(1), 3 * inkedRows(play.width - 2));
  EXPECT_GT(inkedRows(play.width / 2), inkedRows(play.width - 2));
  EXPECT_GT(inkedRows(1), inkedRows(play.width / 2));
}

// A name with no face draws with the default face, and says so once.
TEST(SymbolFaces, AFallbackIsReportedOncePerName) {
  std::vector<std::string> messages;
  SetMessageSink([&](std::string_view m) { messages.emplace_back(m); });
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(FindFontFace("No Such Face 7", k == 1, false).family, "DejaVu Sans");
  }
  EXPECT_EQ(FindFontFace("Arial", false, false).family, "Liberation Sans");  // a mapping, quiet
  SetMessageSink({});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "font \"No Such Face 7\" is not installed: its text draws with "
            "DejaVu Sans.\n");
}

// [SECTION] Layout from synthetic metrics

std::vector<KGlyphMetrics> SyntheticMetrics() {
  // Every glyph advances 0.5 em; "M" has its ink origin at (0.1, 0.7).
  std::vector<KGlyphMetrics> m(kGlyphCount, KGlyphMetrics{0.4f, 0.7f, 0.05f, 0.7f, 0.5f, 0});
  m['M' - 32].originX = 0.1f;
  return m;
}

TEST(TextLayout, AlignmentsLinesTrackingAndLeading) {
  const std::vector<KGlyphMetrics> m = SyntheticMetrics();
  // "AB\nC" at (1, 2, 3), size 2, tracking 0.25, leading 0.5. Line 1: width 1, one gap; line 2:
  // width 0.5. x = position.x + xShift + size * m (worked by hand from the placement rule).
  struct Case {
    int alignment;
    float x1, x2;
  } cases[] = {
      {0, 0.8f, 0.8f},    // xShift -0.2, m 0
      {1, -0.25f, 0.5f},  // m = -(1 + 0.25) / 2 and -0.5 / 2
      {2, -1.3f, 0.2f},   // xShift +0.2, m = -1.25 and -0.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    const auto lines = LayoutText(m, "AB\nC", {1, 2, 3}, 2, 0.25f, 0.5f, c.alignment);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[0].origin.x, c.x1);
    EXPECT_FLOAT_EQ(lines[1].origin.x, c.x2);
    EXPECT_FLOAT_EQ(lines[0].origin.y, 2);
    EXPECT_FLOAT_EQ(lines[1].origin.y, -0.5f);  // (size + leading) lower
    EXPECT_FLOAT_EQ(lines[1].origin.z, 3);
    EXPECT_EQ(lines[0].start, 0u);
    EXPECT_EQ(lines[0].count, 2);
    EXPECT_EQ(lines[1].start, 3u);
  }
  // Right-aligned lines end at one x: origin + size * (width + tracking * gaps).
  const auto right = LayoutText(m, "AB\nC", {1, 2, 3}, 2, 0.25f, 0.5f, 2);
  EXPECT_FLOAT_EQ(right[0].origin.x + 2 * 1.25f, right[1].origin.x + 2 * 0.5f);

  // A trailing CR is not drawn; an empty text lays out nothing.
  const auto crlf = LayoutText(m, "AB\r\nC\r", {0, 0, 0}, 1, 0, 0, 0);
  ASSERT_EQ(crlf.size(), 2u);
  EXPECT_EQ(crlf[0].count, 2);
  EXPECT_EQ(crlf[1].count, 1);
  EXPECT_TRUE(LayoutText(m, "", {0, 0, 0}, 1, 0, 0, 0).empty());
}

TEST(TextLayout, LineWidthCountsPrintableCodesUpToAZero) {
  const std::vector<KGlyphMetrics> m = SyntheticMetrics();
  EXPECT_FLOAT_EQ(LineWidth(m, "ABC", 3), 1.5f);
  EXPECT_FLOAT_EQ(LineWidth(m, "ABC", 2), 1.0f);
  EXPECT_FLOAT_EQ(LineWidth(m, "A\tB\r", 4), 1.0f);
  EXPECT_FLOAT_EQ(LineWidth(m, std::string_view("AB\0CD", 5), 5), 1.0f);
  EXPECT_FLOAT_EQ(LineWidth(m, "\xe9\xe9", 2), 1.0f);  // codes above 127 are glyphs too
  EXPECT_FLOAT_EQ(LineWidth({}, "AB", 2), 0);
  EXPECT_FLOAT_EQ(LineWidth(m, "AB", -1), 0);
}

TEST(TextLayout, BoundsOfTwoLines) {
  const std::vector<KGlyphMetrics> m = SyntheticMetrics();
  // maxW = max(1 + 0.25, 0.5) * 2 = 2.5; h = 0.8 * 2 = 1.6;
  // p = (1 - 0.1 * 2, 2 - (1.6 - 0.7 * 2), 3) = (0.8, 1.8, 3); one extra line 2.5 lower.
  KTextBox box = TextBounds(m, 0.8f, "AB\nC", 2, {1, 2, 3, 0}, 2, 0.25f, 0.5f, 0, 0.3f);
  EXPECT_FLOAT_EQ(box.min.x, 0.8f);
  EXPECT_FLOAT_EQ(box.min.y, -0.7f);
  EXPECT_FLOAT_EQ(box.min.z, 2.7f);
  EXPECT_FLOAT_EQ(box.max.x, 3.3f);
  EXPECT_FLOAT_EQ(box.max.y, 3.4f);
  EXPECT_FLOAT_EQ(box.max.z, 3);
  box = TextBounds(m, 0.8f, "AB\nC", 2, {1, 2, 3, 0}, 2, 0.25f, 0.5f, 2, 0.3f);
  EXPECT_FLOAT_EQ(box.min.x, -1.7f);
  EXPECT_FLOAT_EQ(box.max.x, 0.8f);
  box = TextBounds(m, 0.8f, "AB\nC", 2, {1, 2, 3, 0}, 2, 0.25f, 0.5f, 1, 0.3f);
  EXPECT_FLOAT_EQ(box.min.x, -0.45f);
}

TEST(TextObject, CopyToSharesTheFontAndCopiesTheLayout) {
  K3DTextObject src("Arial", false, false, 100, 0);
  src.tracking = 0.5f;
  src.alignment = 1;
  src.SetText("one\ntwo\nthree");
  src.SetSize(3);
  K3DTextObject dst;
  src.CopyTo(&dst, kCopyAll);
  EXPECT_EQ(dst.font, src.font);
  EXPECT_EQ(dst.text, "one\ntwo\nthree");
  EXPECT_EQ(dst.lineCount, 3);
  EXPECT_EQ(dst.alignment, 1);
  EXPECT_FLOAT_EQ(dst.size, 3);
  EXPECT_EQ(src.font.use_count(), 3);  // cache, source, copy
  EXPECT_EQ(dst.bounds.localMin, src.bounds.localMin);
  // Another kind is left alone.
  KListObject list;
  src.CopyTo(&list, kCopyAll);
  EXPECT_TRUE(list.text.empty());
}

// [SECTION] List layout

std::unique_ptr<KListObject> MenuList(int rows) {
  auto made = std::make_unique<KListObject>();
  KListObject& l = *made;
  l.visibleElements = 5;
  l.offset = {0, -1, 0, 0};
  l.scrollVector = {0, 1, 0, 0};
  l.elements[0] = {{0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 1}, 1};
  l.styles[0].size = 1;
  l.styles[1].size = 2;
  l.styles[0].tracking = l.styles[1].tracking = 0;
  l.styles[0].leading = l.styles[1].leading = 0;
  l.hoverType = 0;
  l.selectionType = 0;
  l.hoverPos = l.selectionPos = -100;  // off the list
  std::string text;
  for (int i = 0; i < rows; ++i) text += "row" + std::to_string(i) + (i + 1 < rows ? "\n" : "");
  l.SetItems(text);
  return made;
}

TEST(ListLayout, ScrollShowsTheRowsOfTheFloorAndSlidesByTheFraction) {
  struct Case {
    float scroll;
    int rows;
    std::vector<int> shown;  // rows, in slot order
    int firstSlot;
  } cases[] = {
      {2.25f, 10, {2, 3, 4, 5, 6}, 0},
      {0, 10, {0, 1, 2, 3, 4}, 0},
      {7.5f, 10, {7, 8, 9}, 0},   // rows at or past rowCount skipped
      {-2, 10, {0, 1, 2}, 2},     // negative scroll skips the first slots
      {-1.5f, 10, {0, 1, 2}, 2},  // floor(-1.5) = -2
      {0, 0, {0}, 0},             // an empty text is one empty row
      {1e9f, 10, {}, 0},          // scrolled far past the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scroll);
    auto owner = MenuList(c.rows);
    KListObject& l = *owner;
    l.scrollPos = c.scroll;
    const auto cells = LayoutList(l);
    ASSERT_EQ(cells.size(), c.shown.size());
    const float f = c.scroll - std::floor(c.scroll);
    for (size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(cells[i].row, c.shown[i]);
      EXPECT_EQ(cells[i].slot, c.firstSlot + static_cast<int>(i));
      // offset * j, plus scrollVector (.) offset * f = (0, -f, 0).
      EXPECT_FLOAT_EQ(cells[i].position.y, -static_cast<float>(cells[i].slot) - f);
    }
  }
}

TEST(ListLayout, HoverAndSelectionBlendColourAndStyle) {
  const KVector4 grey{0.5f, 0.5f, 0.5f, 1}, hover{1, 0, 0, 1}, sel{0, 0, 1, 1};
  struct Case {
    const char* name;
    float hoverPos;
    int hoverType;
    float selectionPos;
    int selectionType;
    // per row 0..4: red and blue weights expected, style index, size
    std::vector<std::tuple<float, float, int, float>> rows;
  } cases[] = {
      {"hover 3.0 colours row 3 fully",
       3.0f,
       0,
       -100,
       0,
       {{0.5f, 0.5f, 0, 1},
        {0.5f, 0.5f, 0, 1},
        {0.5f, 0.5f, 0, 1},
        {1, 0, 0, 1},
        {0.5f, 0.5f, 0, 1}}},
      {"hover 3.5 gives rows 3 and 4 half each",
       3.5f,
       0,
       -100,
       0,
       {{0.5f, 0.5f, 0, 1},
        {0.5f, 0.5f, 0, 1},
        {0.5f, 0.5f, 0, 1},
        {0.75f, 0.25f, 0, 1},
        {0.75f, 0.25f, 0, 1}}},
      {"hover type 2 at 3.4 restyles row 3 and interpolates sizes",
       3.4f,
       2,
       -100,
       0,
       {{0.5f, 0.5f, 0, 1},
        {0.5f, 0.5f, 0, 1},
        {0.5f, 0.5f, 0, 1},
        {0.8f, 0.2f, 1, 1.6f},
        {0.7f, 0.3f, 0, 1.4f}}},
      {"selection 2.5 over hover 2.0: second row is roundUp(2.5) = 3",
       2.0f,
       0,
       2.5f,
       0,
       {{0.5f, 0.5f, 0, 1},
        {0.5f, 0.5f, 0, 1},
        {0.5f, 0.5f, 0, 1},
        {0.25f, 0.75f, 0, 1},
        {0.5f, 0.5f, 0, 1}}},
      {"selection 1.0: roundUp(1.0) = 2 takes weight 0",
       -100,
       0,
       1.0f,
       2,
       {{0.5f, 0.5f, 0, 1},
        {0, 1, 1, 2},
        {0.5f, 0.5f, 0, 1},
        {0.5f, 0.5f, 0, 1},
        {0.5f, 0.5f, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = MenuList(10);
    KListObject& l = *owner;
    l.hoverColor = hover;
    l.selectionColor = sel;
    l.hoverPos = c.hoverPos;
    l.hoverType = c.hoverType;
    l.selectionPos = c.selectionPos;
    l.selectionType = c.selectionType;
    const auto cells = LayoutList(l);
    ASSERT_EQ(cells.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      const auto [red, blue, style, size] = c.rows[i];
      SCOPED_TRACE(i);
      EXPECT_NEAR(cells[i].colour.x, red, 1e-6f);
      EXPECT_NEAR(cells[i].colour.z, blue, 1e-6f);
      EXPECT_FLOAT_EQ(cells[i].colour.w, grey.w);
      EXPECT_EQ(cells[i].styleIndex, style);
      EXPECT_NEAR(cells[i].size, size, 1e-6f);
    }
  }
  // A slot count far beyond the rows costs only the rows (a script may write any number).
  {
    auto many = MenuList(3);
    many->visibleElements = 2147483647;
    many->scrollPos = -5;
    const auto cells = LayoutList(*many);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].slot, 5);
    EXPECT_EQ(cells[2].row, 2);
  }
  // The hover follows the row index, not the slot: scrolled by 2, hover 3 is slot 1.
  auto owner = MenuList(10);
  KListObject& l = *owner;
  l.hoverColor = hover;
  l.hoverPos = 3;
  l.scrollPos = 2;
  const auto cells = LayoutList(l);
  EXPECT_EQ(cells[1].row, 3);
  EXPECT_FLOAT_EQ(cells[1].colour.x, 1);
}

TEST(ListLayout, ColumnsRowsAndTemplateNumbers) {
  auto owner = MenuList(0);
  KListObject& l = *owner;
  l.elements[1] = {{2, 0, 0, 0}, {1, 1, 1, 1}, 2};
  l.elements[2] = {{4, 0, 0, 0}, {1, 1, 1, 1}, 4};
  l.SetItems("Paris|12\r\nRome\nOslo||7");
  const auto cells = LayoutList(l);
  std::vector<std::tuple<int, int, std::string>> got;
  for (const KListCell& c : cells) got.emplace_back(c.element, c.row, std::string(c.column));
  const std::vector<std::tuple<int, int, std::string>> want = {
      {0, 0, "Paris"}, {0, 1, "Rome"}, {0, 2, "Oslo"}, {1, 0, "12\r"}, {1, 2, ""}, {2, 2, "7"},
  };
  EXPECT_EQ(got, want);
  EXPECT_FLOAT_EQ(cells[3].position.x, 2);

  struct Num {
    const char* text;
    int value;
  } nums[] = {{"12", 12}, {" 7x", 7}, {"-3", -3},   {"+4", 4},
              {"abc", 0}, {"", 0},    {"12\r", 12}, {"99999999999", 0}};
  for (const Num& n : nums) EXPECT_EQ(ColumnNumber(n.text), n.value) << n.text;

  // Only the first 4096 lines become rows.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "x\n";
  l.SetItems(many);
  EXPECT_EQ(l.rowCount, kListMaxRows);
}

TEST(ListOperator, ReadsItsParametersAndCopiesTheTemplate) {
  RegisterTextOperators();
  OpRunner r("List");
  KObjectList out;
  r.Int("VisibleElements", 7)
      .Text("a|1\nb|2")
      .Float("FontSize1", 40)
      .Int("Style1", 3)
      .Int("Font1", 4)
      .Float("Tesselation1", 0)
      .Int("Element1Type", 1)
      .Color("Element1Color", 0xFF336699u)
      .Vector("Element2Pos", 1, 2, 3)
      .Int("Element2Type", 4)
      .Vector("Offset", 0, -2, 0)
      .Float("ScrollPos", 1.5f)
      .Vector("ScrollVector", 0, 0.3f, -2)
      .Color("SelectionColor", 0x00FF0000u)
      .Float("HoverPos", 2.5f);
  KObjectList input;
  auto mesh = std::make_unique<KObject>();
  mesh->vertices.resize(3);
  mesh->faces.resize(1);
  mesh->faces[0].corner[0] = 0;
  mesh->faces[0].corner[1] = 1;
  mesh->faces[0].corner[2] = 2;
  mesh->zIndex = 4;
  input.Append(std::move(mesh));
  auto* l = static_cast<KListObject*>(RunInto(r, out, &input));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->kind, kKindList);
  EXPECT_EQ(l->visibleElements, 7);
  EXPECT_FLOAT_EQ(l->styles[0].size, 4);
  EXPECT_EQ(l->styles[0].styleBits, 3);
  EXPECT_EQ(l->styles[0].fontIndex, 4);
  EXPECT_FLOAT_EQ(l->styles[0].deviation, 100);
  EXPECT_FLOAT_EQ(l->elements[0].colour.x, 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(l->elements[0].colour.w, 1);
  EXPECT_EQ(l->elements[1].type, 4);
  EXPECT_FLOAT_EQ(l->elements[1].position.z, 3);
  EXPECT_EQ(l->scrollVector, (KVector4{0, 1, -1, 0}));
  EXPECT_FLOAT_EQ(l->selectionColor.x, 1);
  EXPECT_FLOAT_EQ(l->hoverPos, 2.5f);
  EXPECT_EQ(l->rowCount, 2);
  ASSERT_NE(l->templateObject, nullptr);
  EXPECT_EQ(l->templateObject->kind, kKindMesh);
  EXPECT_EQ(l->templateObject->zIndex, 4);

  // A zero scroll vector becomes (1, 0, 0).
  r.Vector("ScrollVector", 0, 0, 0);
  l = static_cast<KListObject*>(RunInto(r, out));
  EXPECT_EQ(l->scrollVector, (KVector4{1, 0, 0, 0}));
  EXPECT_EQ(l->templateObject, nullptr);

  // Copies share fonts and duplicate the template.
  KListObject copy;
  l->SetTemplate(*input.At(0));
  l->StyleFont(0);
  l->CopyTo(&copy, kCopyAll);
  EXPECT_EQ(copy.text, l->text);
  EXPECT_EQ(copy.rowCount, 2);
  EXPECT_EQ(copy.fonts[0], l->fonts[0]);
  ASSERT_NE(copy.templateObject, nullptr);
  EXPECT_NE(copy.templateObject.get(), l->templateObject.get());
}

// [SECTION] Particles

// particles_kat.py: seed 7, three particles; per particle A.position then B.position.
constexpr float kCloud0[3][6] = {
    {0.09606299549341202f, 27.436220169067383f, 23.960630416870117f, 0.09606299549341202f,
     27.436220169067383f, 23.960630416870117f},
    {24.442520141601562f, 10.261417388916016f, 47.483463287353516f, 24.442520141601562f,
     10.261417388916016f, 47.483463287353516f},
    {43.66456604003906f, 32.03779602050781f, 7.587401390075684f, 43.66456604003906f,
     32.03779602050781f, 7.587401390075684f},
};
constexpr float kCloud1[3][6] = {
    {0.12198126316070557f, 27.434072494506836f, 23.959686279296875f, 2.687889814376831f,
     27.221370697021484f, 23.866212844848633f},
    {24.426694869995117f, 10.213175773620605f, 47.49253845214844f, 22.859994888305664f,
     5.4372992515563965f, 48.391029357910156f},
    {43.656585693359375f, 32.091285705566406f, 7.736690044403076f, 42.86655044555664f,
     37.38663101196289f, 22.516263961791992f},
};
constexpr float kCloud3[3][6] = {
    {0.3409103453159332f, 27.418920516967773f, 23.9833927154541f, 7.1155195236206055f,
     27.011951446533203f, 25.576854705810547f},
    {24.27119255065918f, 9.800799369812012f, 47.51801300048828f, 18.880895614624023f,
     -2.9678261280059814f, 46.97163772583008f},
    {43.592185974121094f, 32.24504852294922f, 9.062084197998047f, 41.43507766723633f,
     28.85386848449707f, 50.73649978637695f},
};

void ExpectCloud(const KParticleSlot& s, const float (&want)[3][6]) {
  for (size_t i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(s.a[i].position[k], want[i][k]) << i << "," << k;
      EXPECT_FLOAT_EQ(s.b[i].position[k], want[i][3 + k]) << i << "," << k;
    }
}

TEST(Particles, StartAndStepsMatchTheIndependentComputation) {
  CRandSeed(7);
  KParticleSlot& s = ParticleSlot(1);
  InitialiseParticles(s, 3);
  ExpectCloud(s, kCloud0);
  EXPECT_FLOAT_EQ(s.b[0].strength, 1e8f);
  EXPECT_FLOAT_EQ(s.b[0].spring[1], 10000);
  StepParticles(s, 3);
  ExpectCloud(s, kCloud1);
  StepParticles(s, 3);
  StepParticles(s, 3);
  ExpectCloud(s, kCloud3);
}

// A cloud is stepped several particles at a time, by whichever instruction set the processor
// has; every point must still be what stepping it alone gives, bit for bit (the recorded showcase
// frames depend on it). The counts cover whole groups of every width and the remainders.
TEST(Particles, ACloudStepsAsItsParticlesAlone) {
  for (KParticleStepKind kind :
       {KParticleStepKind::kSse2, KParticleStepKind::kAvx2, KParticleStepKind::kAvx512}) {
    if (!ParticleStepSupported(kind)) continue;
    for (int count : {1503, 64 + 16 + 3, 15}) {
      CRandSeed(11);
      auto cloud = std::make_unique<KParticleSlot>();
      InitialiseParticles(*cloud, count);
      auto alone = std::make_unique<KParticleSlot>();
      for (int step = 0; step < 3; ++step) {
        for (int i = 0; i < count; ++i) {
          alone->a[0] = cloud->a[static_cast<size_t>(i)];
          alone->b[0] = cloud->b[static_cast<size_t>(i)];
          StepParticlesWith(KParticleStepKind::kScalar, *alone, 1);
          alone->a[static_cast<size_t>(1 + i)] = alone->a[0];
          alone->b[static_cast<size_t>(1 + i)] = alone->b[0];
        }
        StepParticlesWith(kind, *cloud, count);
        int wrong = 0;
        for (int i = 0; i < count; ++i)
          for (int k = 0; k < 3; ++k) {
            wrong += std::memcmp(&cloud->a[static_cast<size_t>(i)].position[k],
                                 &alone->a[static_cast<size_t>(1 + i)].position[k], 4) != 0;
            wrong += std::memcmp(&cloud->b[static_cast<size_t>(i)].position[k],
                                 &alone->b[static_cast<size_t>(1 + i)].position[k], 4) != 0;
          }
        EXPECT_EQ(wrong, 0) << "instruction set " << static_cast<int>(kind) << ", " << count
                            << " particles, step " << step;
      }
    }
  }
}

TEST(Particles, OriginIsAFixedPointAndUnusedSlotsStartAtZero) {
  KParticleSlot& s = ParticleSlot(3);  // never initialised by any test
  StepParticles(s, 10);
  for (int i = 0; i < 10; ++i)
    for (float p : s.a[static_cast<size_t>(i)].position) EXPECT_EQ(p, 0);
}

TEST(Particles, ParametersAreLimitedAndAnimateKeepsTheCloud) {
  struct Case {
    int count;
    float size;
    int slot;
    int wantCount, wantSize, wantSlot;
  } cases[] = {
      {20000, 2.7f, 4, 10000, 2, 3},
      {-5, 0.2f, -1, 0, 1, 0},
      {5, 40, 2, 5, 40, 2},
      {5, std::nanf(""), 2, 5, 1, 2},
  };
  for (const Case& c : cases) {
    KParticleObject p(c.count, c.size, c.slot, true);
    EXPECT_EQ(p.count, c.wantCount);
    EXPECT_EQ(p.pointSize, c.wantSize);
    EXPECT_EQ(p.slot, c.wantSlot);
    EXPECT_EQ(p.kind, kKindParticles);
    EXPECT_FLOAT_EQ(p.bounds.localMax.x, 1000);
  }

  RegisterTextOperators();
  OpRunner r("Particles");
  KObjectList out;
  r.Int("Count", 4).Float("PointSize", 3).Int("Slot", 2).Int("Animate", 0);
  CRandSeed(7);
  RunInto(r, out);
  KParticleSlot& s = ParticleSlot(2);
  const float fresh = s.a[0].position[0];
  EXPECT_FLOAT_EQ(fresh, kCloud0[0][0]);
  StepParticles(s, 4);
  // Animate 1: a new object leaves the slot as it is.
  r.Int("Animate", 1);
  RunInto(r, out);
  EXPECT_FLOAT_EQ(s.a[0].position[0], kCloud1[0][0]);
  // Animate 0: re-executing draws fresh positions from the generator.
  r.Int("Animate", 0);
  CRandSeed(7);
  RunInto(r, out);
  EXPECT_FLOAT_EQ(s.a[0].position[0], fresh);
}

TEST(Particles, LuaReseedingReproducesTheCloud) {
  CreateScriptState();
  ASSERT_EQ(RunScript("math.randomseed(42) r = {} for i = 1, 5 do r[i] = math.random(1, 100) end "
                      "s = table.concat(r, ',')"),
            0);
  // particles_kat.py: Lua 5.1's math.random(1, 100) on the C-runtime generator seeded 42.
  EXPECT_EQ(GetScriptText("s"), "1,2,55,92,50");
  ASSERT_EQ(RunScript("math.randomseed(7)"), 0);
  KParticleObject p(3, 1, 0, false);
  ExpectCloud(ParticleSlot(0), kCloud0);
  ASSERT_EQ(RunScript("x = math.random()"), 0);
  // After 12 draws for the cloud, math.random() continues the same sequence.
  CRandSeed(7);
  for (int i = 0; i < 12; ++i) CRand();
  EXPECT_DOUBLE_EQ(GetScriptNumber("x"), static_cast<double>(CRand() % 32767) / 32767.0);
  CloseScriptState();
}

}  // namespace
}  // namespace drux
