// font_face - fontconfig face lookup and FreeType glyph rendering (see font_face.h).
//
// Sections: [SECTION] Names, [SECTION] Lookup, [SECTION] KFontFace, [SECTION] Code page.
//
// One FreeType library for the process, made on first use; the program is single-threaded.
// The symbol slots ("Wingdings", "Webdings") find the symbol faces of Debian's fonts-wine, which
// installs them outside fontconfig's folders: the two files are added to fontconfig for this
// process. A face with only a symbol charmap takes byte b of the text at 0xF000 + b, where the
// symbol fonts keep their glyphs. A name that finds no face at all draws with the default face,
// and says so once under --log.
#include "platform/font_face.h"
#include "platform/freetype_library.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "foundation/diagnostics.h"

namespace drux {

// [SECTION] Names

namespace {

constexpr std::string_view kFontTable[kFontTableSize] = {
    "Arial",    "Times New Roman", "Courier New",        "Impact",           "Verdana", "Wingdings",
    "Webdings", "RUDAZ_EZ",        "RURType V2 Regular", "RURType V2 Light", "Untitled"};

struct KFamilyMapping {
  std::string_view name;
  std::string_view family;
  bool forceBold;
};

// Faces the projects name, mapped to installed faces with the same metrics (Liberation) or the
// closest look (DejaVu). Symbol and custom faces have no counterpart and use the default.
constexpr KFamilyMapping kMappings[] = {
    {"arial", "Liberation Sans", false},
    {"helvetica", "Liberation Sans", false},
    {"times new roman", "Liberation Serif", false},
    {"times", "Liberation Serif", false},
    {"courier new", "Liberation Mono", false},
    {"courier", "Liberation Mono", false},
    {"verdana", "DejaVu Sans", false},
    {"tahoma", "DejaVu Sans", false},
    {"impact", "DejaVu Sans Condensed", true},
};

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

std::string_view FontTableName(int index) {
  if (index < 0 || index >= kFontTableSize) index = 0;
  return kFontTable[index];
}

// [SECTION] Lookup

namespace {

// Symbol faces (fonts-wine): byte for byte the positions of the faces of the symbol slots.
constexpr const char* kSymbolFaceFiles[] = {"/usr/share/wine/fonts/wingding.ttf",
                                            "/usr/share/wine/fonts/webdings.ttf"};

bool FontconfigReady() {
  static const bool ready = [] {
    if (FcInit() != FcTrue) return false;
    for (const char* file : kSymbolFaceFiles) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(file, ec))
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file));
    }
    return true;
  }();
  return ready;
}

// Once per name: which face draws a name that found none.
void ReportFallback(std::string_view name, const std::string& family) {
  static std::set<std::string, std::less<>> reported;
  if (!reported.emplace(name).second) return;
  const std::string lower = Lower(name);
  const bool symbol = lower == "wingdings" || lower == "webdings";
  PrintMessage("font \"%.*s\" is not installed: its text draws with %s%s.\n",
               static_cast<int>(name.size()), name.data(), family.c_str(),
               symbol ? " (Debian's fonts-wine has the symbol faces)" : "");
}

// Asks fontconfig for a family and style; returns the match only when its family is the one
// asked for (fontconfig always answers with something).
bool MatchFamily(std::string_view family, bool bold, bool italic, KFontMatch& out) {
  if (!FontconfigReady()) return false;
  std::string fam(family);
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (match == nullptr) return false;
  bool ok = false;
  FcChar8* file = nullptr;
  FcChar8* found = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch) {
    // A face may list several family names (e.g. "DejaVu Sans" and "DejaVu Sans Condensed").
    std::string want = Lower(family);
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &found) == FcResultMatch; ++i) {
      if (Lower(reinterpret_cast<const char*>(found)) == want) {
        ok = true;
        break;
      }
    }
    if (ok) {
      int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(match, FC_SLANT, 0, &slant);
      out.file = reinterpret_cast<const char*>(file);
      out.faceIndex = index;
      out.family = std::string(family);
      out.bold = weight >= FC_WEIGHT_DEMIBOLD;
      out.italic = slant != FC_SLANT_ROMAN;
    }
  }
  FcPatternDestroy(match);
  return ok;
}

}  // namespace

KFontMatch FindFontFace(std::string_view name, bool bold, bool italic) {
  static std::map<std::tuple<std::string, bool, bool>, KFontMatch> cache;
  auto key = std::make_tuple(std::string(name), bold, italic);
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  KFontMatch match;
  std::string lower = Lower(name);
  std::string_view family = name;
  bool wantBold = bold;
  for (const KFamilyMapping& m : kMappings) {
    if (lower == m.name) {
      family = m.family;
      wantBold = bold || m.forceBold;
      break;
    }
  }
  if (family.empty() || !MatchFamily(family, wantBold, italic, match)) {
    if (!MatchFamily(kDefaultFontFamily, bold, italic, match)) {
      // No fontconfig answer at all: the default face's usual place on Debian.
      match.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
      match.family = std::string(kDefaultFontFamily);
    }
    if (Lower(name) != Lower(kDefaultFontFamily)) ReportFallback(name, match.family);
  }
  cache.emplace(key, match);
  return match;
}

// [SECTION] KFontFace

FT_Library FreeTypeLibrary() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
    return l;
  }();
  return lib;
}

struct KFontFace::Impl {
  FT_Face face = nullptr;
  bool symbol = false;  // only a symbol charmap: glyphs at 0xF000 + byte
  bool emboldenSynth = false;
  bool obliqueSynth = false;
  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
  }
  // Loads a glyph into the slot with the synthesised styles applied to its outline.
  bool Load(uint32_t codepoint, FT_Int32 flags) {
    FT_UInt index = 0;
    if (symbol) {
      const int byte = AnsiFromCodePoint(codepoint);
      if (byte >= 0) index = FT_Get_Char_Index(face, 0xF000u + static_cast<uint32_t>(byte));
      if (index == 0 && byte >= 0) index = FT_Get_Char_Index(face, static_cast<uint32_t>(byte));
    } else {
      index = FT_Get_Char_Index(face, codepoint);
    }
    if (FT_Load_Glyph(face, index, flags | FT_LOAD_NO_BITMAP) != 0) return false;
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (emboldenSynth) FT_GlyphSlot_Embolden(face->glyph);
      if (obliqueSynth) FT_GlyphSlot_Oblique(face->glyph);
    }
    return true;
  }
};

KFontFace::KFontFace(std::unique_ptr<Impl> impl, std::string family)
    : impl_(std::move(impl)), family_(std::move(family)) {}

KFontFace::~KFontFace() = default;

std::unique_ptr<KFontFace> KFontFace::Open(const KFontMatch& match, bool bold, bool italic) {
  FT_Library lib = FreeTypeLibrary();
  if (lib == nullptr || match.file.empty()) return nullptr;
  auto impl = std::make_unique<Impl>();
  if (FT_New_Face(lib, match.file.c_str(), match.faceIndex, &impl->face) != 0) {
    impl->face = nullptr;
    return nullptr;
  }
  if (FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE) != 0 &&
      FT_Select_Charmap(impl->face, FT_ENCODING_MS_SYMBOL) == 0)
    impl->symbol = true;
  impl->emboldenSynth = bold && !match.bold;
  impl->obliqueSynth = italic && !match.italic;
  return std::unique_ptr<KFontFace>(new KFontFace(std::move(impl), match.family));
}

std::unique_ptr<KFontFace> KFontFace::OpenByName(std::string_view name, bool bold, bool italic) {
  return Open(FindFontFace(name, bold, italic), bold, italic);
}

bool KFontFace::SetPixelHeight(int pixels) {
  pixels = std::clamp(pixels, 1, 16384);
  return FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixels)) == 0;
}

KFontMetrics KFontFace::Metrics() const {
  const FT_Size_Metrics& m = impl_->face->size->metrics;
  KFontMetrics r;
  r.ascent = static_cast<int>((m.ascender + 63) >> 6);
  r.descent = static_cast<int>((-m.descender + 63) >> 6);
  r.lineHeight = r.ascent + r.descent;
  return r;
}

bool KFontFace::RenderGlyph(uint32_t codepoint, bool antialiased, KGlyphBitmap& out) {
  FT_Int32 target = antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
  if (!impl_->Load(codepoint, FT_LOAD_DEFAULT | target)) return false;
  FT_GlyphSlot slot = impl_->face->glyph;
  if (FT_Render_Glyph(slot, antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
    return false;
  const FT_Bitmap& bm = slot->bitmap;
  out.width = static_cast<int>(bm.width);
  out.rows = static_cast<int>(bm.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  out.coverage.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.rows), 0);
  for (int y = 0; y < out.rows; ++y) {
    const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    uint8_t* dst = out.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width);
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int x = 0; x < out.width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else {
      std::memcpy(dst, src, static_cast<size_t>(out.width));
    }
  }
  return true;
}

int KFontFace::Advance(uint32_t codepoint) {
  if (!impl_->Load(codepoint, FT_LOAD_DEFAULT)) return 0;
  return static_cast<int>((impl_->face->glyph->advance.x + 32) >> 6);
}

bool KFontFace::Outline(uint32_t codepoint, KGlyphOutline& out) {
  if (!impl_->Load(codepoint, FT_LOAD_NO_HINTING)) return false;
  FT_GlyphSlot slot = impl_->face->glyph;
  out = KGlyphOutline{};
  out.advance = static_cast<float>(slot->advance.x) / 64.0f;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  const FT_Outline& o = slot->outline;
  out.points.reserve(static_cast<size_t>(o.n_points));
  for (int i = 0; i < o.n_points; ++i) {
    char tag = FT_CURVE_TAG(o.tags[i]);
    out.points.push_back({static_cast<float>(o.points[i].x) / 64.0f,
                          static_cast<float>(o.points[i].y) / 64.0f, tag == FT_CURVE_TAG_ON,
                          tag == FT_CURVE_TAG_CUBIC});
  }
  out.contourEnds.assign(o.contours, o.contours + o.n_contours);
  return true;
}

// [SECTION] Code page

namespace {

// 0x80..0x9F of Windows-1252; the five unassigned positions map to themselves.
constexpr uint16_t k1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

uint32_t CodePointFromAnsi(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return k1252[byte - 0x80];
  return byte;
}

int AnsiFromCodePoint(uint32_t codepoint) {
  if (codepoint < 0x80 || (codepoint >= 0xA0 && codepoint <= 0xFF))
    return static_cast<int>(codepoint);
  for (int i = 0; i < 32; ++i)
    if (k1252[i] == codepoint) return 0x80 + i;
  return -1;
}

}  // namespace drux
