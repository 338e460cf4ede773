// project_json - see project_json.h.
//
// Sections: [codecs] hex, base64, UTF-8; [values] one slot value by parameter type;
// [dump] ProjectData -> JSON; [pack] JSON -> ProjectData.
#include "project_json.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "channels.h"
#include "embed_converter.h"
#include "engine/class_table.h"
#include "engine/embedded_file.h"
#include "engine/files.h"

namespace drux::tool {

namespace fs = std::filesystem;

// -----------------------------------------------------------------------------------------------
// [codecs]

std::string Hex32(uint32_t value) {
  // Always "0x" and eight upper-case digits, zero-padded: 255 gives "0x000000FF". The buffer holds
  // these ten characters and the terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", value);
  return buf;
}

namespace {

// Two lower-case digits per byte, high nibble first: {0x0A, 0xFF} gives "0aff". An empty span
// gives an empty string.
std::string HexBytes(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// AsText and AsBytes reinterpret the same memory without copying, so the view is valid only while
// its source lives.
std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// True for an empty span.
bool AllZero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// Accepts both cases and returns -1 for any other character, which callers treat as a rejection.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An odd length is rejected before `out` is touched; "3f" gives {63}. On a bad digit, `out` keeps
// the bytes decoded before it. Empty text gives an empty `out` and returns true.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& out) {
  if (text.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

// A character's position in this standard alphabet is its 6-bit value.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Each group of up to three bytes is packed into the 24-bit `v` and written as four characters.
// Missing bytes become '='. For example, the single byte 0x4D gives v = 0x4D0000, indices 19 and
// 16, and the text "TQ==".
std::string Base64Encode(std::span<const uint8_t> bytes) {
  std::string s;
  s.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = bytes[i] << 16;
    if (n > 1) v |= bytes[i + 1] << 8;
    if (n > 2) v |= bytes[i + 2];
    s += kBase64[(v >> 18) & 63];
    s += kBase64[(v >> 12) & 63];
    s += n > 1 ? kBase64[(v >> 6) & 63] : '=';
    s += n > 2 ? kBase64[v & 63] : '=';
  }
  return s;
}

// Each character adds six bits to `acc`. Whenever eight or more bits are pending, the top byte is
// emitted, and bits left over at the end are dropped. '=' may appear only at the end, at most
// twice, and the length must be a multiple of four. `out` holds the bytes decoded so far even when
// the result is false.
bool Base64Decode(std::string_view text, std::vector<uint8_t>& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0;
  size_t padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding) return false;  // data after padding
    const char* p = std::strchr(kBase64, c);
    // strchr would match the alphabet's terminator for '\0', so NUL is rejected explicitly.
    if (c == '\0' || !p) return false;
    // Only the low bits+8 bits of `acc` matter, because the uint8_t cast keeps only the byte being
    // emitted. Older bits shifted out of the top are never read.
    acc = (acc << 6) | static_cast<uint32_t>(p - kBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  // "TQ==" decodes T (19) and Q (16) into 12 bits and emits 0x4D with 4 bits left. The length is 4
  // and there are 2 pads, so the result is true.
  return (text.size() % 4 == 0) && padding <= 2;
}

namespace {

// The code point of the UTF-8 sequence at s[i], advancing i past it; false for a sequence that
// is not UTF-8 (overlong, a surrogate, beyond U+10FFFF, cut short).
bool NextCodePoint(std::string_view s, size_t& i, char32_t& out) {
  // Precondition: i < s.size(). The high bits of the lead byte give the number of continuation
  // bytes; a stray continuation byte or a byte 0xF8 and above is rejected.
  const auto c = static_cast<uint8_t>(s[i]);
  int extra;
  uint32_t cp;
  if (c < 0x80) {
    out = c;
    ++i;
    return true;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07;
  } else {
    return false;
  }
  // Counts from the lead byte, so `extra` continuation bytes need extra+1 remaining. A lead byte
  // at the very end of `s` counts as cut short.
  if (s.size() - i <= static_cast<size_t>(extra)) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto d = static_cast<uint8_t>(s[i + k]);
    if ((d & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (d & 0x3F);
  }
  // kMin is the smallest code point each length may encode, and anything below it is overlong. C0
  // 80 decodes to 0 with extra = 1, which is below 0x80, so it is rejected.
  static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  // `i` moves only on success. After a false return it still points at the offending lead byte.
  i += extra + 1;
  out = cp;
  return true;
}

// The inverse of NextCodePoint for valid code points; the length is chosen by thresholds. U+00E9
// is below 0x800, so it gives the two bytes C3 A9.
void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252 bytes 0x80..0x9F; 0 where the code page has no character. Every other byte is
// the code point of its value (ISO 8859-1).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// An empty string is valid. The scan stops at the first bad sequence.
bool IsValidUtf8(std::string_view s) {
  char32_t cp;
  for (size_t i = 0; i < s.size();)
    if (!NextCodePoint(s, i, cp)) return false;
  return true;
}

// Bytes 0x80..0x9F go through the table, and every other byte maps to the code point of the same
// value. The result is nullopt only when a byte in that range has a 0 entry. A NUL byte survives
// as U+0000, because only a zero produced from a nonzero byte fails.
std::optional<std::string> Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    const char32_t cp = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b;
    if (cp == 0) {
      if (b != 0) return std::nullopt;  // 0x81, 0x8D, 0x8F, 0x90, 0x9D
    }
    AppendUtf8(cp, out);
  }
  return out;
}

// The inverse of Cp1252ToUtf8. On failure, `*unmapped` receives the code point with no byte, or
// U+FFFD when the input is not UTF-8 at all. `out` then holds the bytes converted so far.
bool Utf8ToCp1252(std::string_view text, std::string& out, char32_t* unmapped) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (!NextCodePoint(text, i, cp)) {
      if (unmapped != nullptr) *unmapped = 0xFFFD;
      return false;
    }
    // These code points are their own byte. U+0080..U+009F are not, so they fall through to the
    // table search, which cannot find them and fails.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    const char16_t* hit = std::find(std::begin(kCp1252High), std::end(kCp1252High), cp);
    if (cp > 0xFFFF || hit == std::end(kCp1252High)) {
      if (unmapped != nullptr) *unmapped = cp;
      return false;
    }
    // The entry's position in the table, plus 0x80, is the byte.
    out += static_cast<char>(0x80 + (hit - std::begin(kCp1252High)));
  }
  return true;
}

namespace {

// -----------------------------------------------------------------------------------------------
// [values]

// A float is written as a number when JSON can carry it, otherwise as its bits.
Json FloatJson(uint32_t bits) {
  // NaN and the infinities have no JSON number form, so they are written as their bits, such as
  // "0x7F800000" for +infinity. Pack's ParseValue accepts that string back.
  const float f = std::bit_cast<float>(bits);
  if (!std::isfinite(f)) return Hex32(bits);
  // The shortest decimal that reads back as the same single: 0.1, not 0.10000000149011612.
  char buf[32];
  // With no precision given, to_chars writes the shortest text that reads back as the same float.
  // Reparsing it as a double gives the double nearest that decimal, which the JSON writer prints
  // short. Widening the float directly would print its full expansion.
  const auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
  return std::strtod(std::string(buf, end).c_str(), nullptr);
}

// One slot's value in the representation of `type` (a parameter type or track kind family).
enum class ValueKind { kInt, kFloat, kColor };

// Integers are signed, so raw 0xFFFFFFFF is written as -1, and ParseValue packs -1 back to the
// same bits.
Json ValueJson(uint32_t raw, ValueKind kind) {
  switch (kind) {
    case ValueKind::kFloat:
      return FloatJson(raw);
    case ValueKind::kColor:
      return Hex32(raw);
    case ValueKind::kInt:
    default:
      return static_cast<int32_t>(raw);
  }
}

// A vector parameter spans three slots, each a float. Every type not listed, the string type
// included, is handled as int.
ValueKind KindOfParam(int8_t type) {
  switch (type) {
    case kParamFloat:
    case kParamVector:
      return ValueKind::kFloat;
    case kParamColor:
      return ValueKind::kColor;
    default:
      return ValueKind::kInt;
  }
}

// The same grouping as KindOfParam, applied to track kinds.
ValueKind KindOfTrack(int8_t kind) {
  switch (kind) {
    case kTrackFloat:
    case kTrackVector:
      return ValueKind::kFloat;
    case kTrackColor:
      return ValueKind::kColor;
    default:
      return ValueKind::kInt;
  }
}

// Thrown anywhere inside Packer and caught only in JsonToProject, which turns it into the error
// string.
struct PackError {
  std::string message;
};

[[noreturn]] void Throw(std::string message) {
  throw PackError{std::move(message)};
}

// Any value may be given as "0x" followed by up to eight hex digits: the raw 32 bits.
uint32_t ParseValue(const Json& j, ValueKind kind, const std::string& where) {
  // Any kind accepts the string form, which sets the raw bits exactly: "0x" and one to eight
  // digits, so "0xFF" gives 255. The ten-character limit keeps the value within 32 bits.
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s.size() < 3 || s.size() > 10 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
      Throw(where + ": \"" + s + "\" is not a value (a hex value is written \"0xAARRGGBB\")");
    uint32_t v = 0;
    for (size_t i = 2; i < s.size(); ++i) {
      const int d = HexDigit(s[i]);
      if (d < 0) Throw(where + ": \"" + s + "\" is not a hex value");
      v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
  }
  if (!j.is_number()) Throw(where + ": expected a number, got " + j.dump());
  // For floats, any JSON number, integer or not, is rounded to the nearest single and its bits are
  // stored.
  if (kind == ValueKind::kFloat) return std::bit_cast<uint32_t>(j.get<float>());
  if (!j.is_number_integer()) Throw(where + ": expected an integer, got " + j.dump());
  // A colour given as a number must be an integer from 0 to 0xFFFFFFFF, so 4294967295 is accepted
  // here, though not as an int.
  if (kind == ValueKind::kColor) {
    if (j.is_number_unsigned() ? j.get<uint64_t>() > 0xFFFFFFFFu : j.get<int64_t>() < 0)
      Throw(where + ": colour " + j.dump() + " does not fit 32 bits");
    return static_cast<uint32_t>(j.get<uint64_t>());
  }
  // Unsigned values are capped at 2^40 before the signed cast, so a huge unsigned number cannot
  // wrap negative and pass the range check; it fails as too large. For an int, 4294967295 fails,
  // and "0xFFFFFFFF" gives those bits.
  const auto v =
      j.is_number_unsigned()
          ? static_cast<int64_t>(std::min<uint64_t>(j.get<uint64_t>(), uint64_t{1} << 40))
          : j.get<int64_t>();
  if (v < INT32_MIN || v > INT32_MAX) Throw(where + ": " + j.dump() + " does not fit 32 bits");
  // Negative values are stored in two's complement: -1 becomes 0xFFFFFFFF.
  return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// -----------------------------------------------------------------------------------------------
// [dump]

const char* TrackKindName(int32_t raw) {
  // A kind with no name returns nullptr. The dump then writes the number itself, and TrackKind on
  // pack accepts integers.
  switch (raw) {
    case 0:
      return "none";
    case kTrackInt:
      return "int";
    case kTrackFloat:
      return "float";
    case kTrackColor:
      return "colour";
    case kTrackVector:
      return "vector";
    default:
      return nullptr;
  }
}

// Values a key of this kind uses; unused values are written only when they are not zero.
size_t UsedKeyValues(int8_t kind) {
  // Vector keys use three values and all other kinds use one. Trailing zeros are trimmed only
  // beyond this count.
  return kind == kTrackVector ? 3 : 1;
}

// A text field is readable when it is text up to a zero with nothing but zeros after it.
bool CanonicalTextField(const std::array<uint8_t, 32>& field) {
  const auto* p = reinterpret_cast<const char*>(field.data());
  // Bounded to 32, so a field with no zero is never read past its end.
  const size_t n = strnlen(p, 32);
  return n < 32 && AllZero(std::span(field).subspan(n)) && IsValidUtf8({p, n});
}

// Project texts are Windows-1252: the text as UTF-8, or {"hex": ...} when a byte has no
// character in that code page (pack turns either back into the same bytes).
Json TextJson(std::string_view bytes) {
  // The conversion fails only when a byte has no character. The whole text then goes out as hex,
  // not just that byte.
  if (std::optional<std::string> text = Cp1252ToUtf8(bytes)) return *std::move(text);
  return Json{{"hex", HexBytes(AsBytes(bytes))}};
}

// Keeps only characters that cannot leave the extraction directory.
std::string SafeFileName(std::string_view name) {
  // When there is no separator, find_last_of returns npos and npos+1 wraps to 0, so the whole name
  // is kept. "../a b.png" becomes "a_b.png", ".hidden" loses its dot, and a name that ends up
  // empty becomes "file". The result has no separator and no leading dot.
  std::string base(name.substr(std::min(name.find_last_of("/\\") + 1, name.size())));
  for (char& c : base) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
  }
  while (!base.empty() && base.front() == '.') base.erase(base.begin());
  return base.empty() ? "file" : base;
}

bool DumpEmbeddedFile(const ProjectRecord& rec, size_t index, const DumpOptions& options, Json& out,
                      std::string& error) {
  const std::optional<KEmbeddedFile> file = ReadEmbeddedFile(rec.string);
  if (!file) return false;
  // Only a block that the writer would make again byte for byte gets the readable form.
  const size_t expected = 8 + file->name.size() + file->bytes.size() + 1;
  if (rec.string.size() != expected || rec.string.back() != '\0' || !IsValidUtf8(file->name) ||
      file->name.find('\0') != std::string_view::npos)
    return false;
  out = Json::object();
  out["name"] = std::string(file->name);
  out["size"] = file->bytes.size();
  if (options.extractDirectory.empty()) {
    out["base64"] = Base64Encode(file->bytes);
    return true;
  }
  // The stored name comes from the file: only its last component, made safe, is used.
  const fs::path dir(options.extractDirectory);
  // The index prefix keeps two operators with the same file name apart: operator 7 with "tex.png"
  // writes "7-tex.png".
  const fs::path target = dir / (std::to_string(index) + "-" + SafeFileName(file->name));
  std::error_code ec;
  // An error here is not reported itself. A missing directory shows up when the stream below fails
  // to open.
  fs::create_directories(dir, ec);
  std::ofstream f(target, std::ios::binary);
  f.write(reinterpret_cast<const char*>(file->bytes.data()),
          static_cast<std::streamsize>(file->bytes.size()));
  // Setting `error` is what makes ProjectToJson abandon the whole dump. A false return with an
  // empty error only means the text form is used instead.
  if (!f) {
    error = "cannot write '" + target.string() + "': " + std::strerror(errno);
    return false;
  }
  const fs::path base =
      options.jsonDirectory.empty() ? fs::current_path() : fs::path(options.jsonDirectory);
  // The path is made relative to where the JSON goes, because pack resolves "file" against the
  // JSON's directory. If that fails, the absolute path is written instead.
  out["file"] = fs::relative(fs::absolute(target), fs::absolute(base), ec).generic_string();
  if (ec) out["file"] = fs::absolute(target).generic_string();
  return true;
}

// Precondition: rec.values holds cls.slotCount entries, which the caller checks. String parameters
// are skipped because their content goes out as "string". A vector reads three consecutive slots
// starting at p.slot.
Json DumpParams(const ProjectRecord& rec, const KOperatorClass& cls) {
  Json params = Json::object();
  for (const KParamDesc& p : cls.params) {
    if (p.type == kParamString) continue;
    if (p.type == kParamVector) {
      params[p.name] =
          Json::array({FloatJson(rec.values[p.slot]), FloatJson(rec.values[p.slot + 1]),
                       FloatJson(rec.values[p.slot + 2])});
    } else {
      params[p.name] = ValueJson(rec.values[p.slot], KindOfParam(p.type));
    }
  }
  return params;
}

// Tracks are indexed by parameter position, and empty ones are left out. `needCount` is set when
// trailing empty tracks would otherwise be lost. With four tracks of which only track 1 has
// content, `used` is 2, so "trackCount": 4 is written.
Json DumpTracks(const ProjectRecord& rec, const KOperatorClass& cls, bool& needCount) {
  Json tracks = Json::object();
  size_t used = 0;
  for (size_t i = 0; i < rec.tracks.size(); ++i) {
    const ProjectTrack& t = rec.tracks[i];
    if (t.Empty()) continue;
    used = i + 1;
    Json track = Json::object();
    if (const char* name = TrackKindName(t.kind)) {
      track["kind"] = name;
    } else {
      track["kind"] = t.kind;
    }
    Json keys = Json::array();
    // Key values take the representation of the track's loaded kind, the same choice PackTracks
    // makes on the way back.
    const ValueKind vk = KindOfTrack(t.LoadedKind());
    for (const KKey& k : t.keys) {
      // Trailing zeros are trimmed, but never below the kind's used count. A float key {1.5, 0, 0,
      // 0} is written as [frame, 1.5], and a vector key {1, 0, 0, 0} as [frame, 1, 0, 0].
      size_t n = 4;
      while (n > UsedKeyValues(t.LoadedKind()) && k.value[n - 1] == 0) --n;
      Json key = Json::array({k.frame});
      for (size_t v = 0; v < n; ++v) key.push_back(ValueJson(k.value[v], vk));
      keys.push_back(std::move(key));
    }
    track["keys"] = std::move(keys);
    tracks[cls.params[i].name] = std::move(track);
  }
  needCount = used != rec.tracks.size();
  return tracks;
}

}  // namespace

// One object per record, in order, then the project scripts, main and trailer. Wherever a readable
// form would not pack back to the same bytes (a label, a class name, slots, strings), the raw form
// in hex is written instead. It returns false only when an embedded file cannot be extracted.
bool ProjectToJson(const ProjectData& project, const DumpOptions& options, Json& out,
                   std::string& error) {
  // Inputs are named by label where the label is readable and unique.
  std::map<std::string_view, int> labelUse;
  for (const ProjectRecord& r : project.records) {
    if (CanonicalTextField(r.label) && !r.Label().empty()) ++labelUse[r.Label()];
  }
  // A record is named by its label only when that label is used exactly once, the same rule
  // Reference applies on pack. Empty or unreadable labels count 0 here, so they fall back to the
  // index.
  auto ref = [&](int32_t index) -> Json {
    const ProjectRecord& r = project.records[static_cast<size_t>(index)];
    if (CanonicalTextField(r.label) && labelUse[r.Label()] == 1) return std::string(r.Label());
    return index;
  };

  out = Json::object();
  Json ops = Json::array();
  for (size_t i = 0; i < project.records.size(); ++i) {
    const ProjectRecord& rec = project.records[i];
    const KOperatorClass& cls = RecordClass(rec);
    Json op = Json::object();
    op["index"] = i;
    if (CanonicalTextField(rec.label)) {
      op["name"] = std::string(rec.Label());
    } else {
      op["labelHex"] = HexBytes(rec.label);
    }
    if (CanonicalTextField(rec.className)) {
      // A name the class table does not know loads as "Save"; it is kept, and marked, so that
      // pack takes it back deliberately instead of as a typo.
      const bool known = cls.name == rec.ClassName();
      op[known ? "class" : "unknownClass"] = std::string(rec.ClassName());
    } else {
      op["classHex"] = HexBytes(rec.className);
    }
    // Written only when it is nonzero.
    if (rec.timeChannel != 0) op["channel"] = rec.timeChannel;
    // The 12 and 32 bytes go out as one 44-byte hex string, which PackOperator splits again at 12.
    if (!AllZero(rec.unused64) || !AllZero(rec.unused80)) {
      op["unusedHex"] = HexBytes(rec.unused64) + HexBytes(rec.unused80);
    }

    // Parameters by name when the record holds exactly the class's slots and no stray value
    // in the string's slot; otherwise the raw slot values.
    bool canonical = rec.values.size() == static_cast<size_t>(cls.slotCount);
    for (const KParamDesc& p : cls.params) {
      if (canonical && p.type == kParamString && rec.values[p.slot] != 0) canonical = false;
    }
    if (canonical) {
      op["params"] = DumpParams(rec, cls);
    } else {
      Json values = Json::array();
      for (uint32_t v : rec.values) values.push_back(Hex32(v));
      op["values"] = std::move(values);
    }

    // A string is dumped as an embedded file only when the class's second parameter is a file-kind
    // string and the block is in the exact layout.
    if (!rec.string.empty()) {
      const bool fileKind = cls.params.size() >= 2 && cls.params[1].type == kParamString &&
                            cls.params[1].max == kStringFile;
      Json file;
      if (fileKind && DumpEmbeddedFile(rec, i, options, file, error)) {
        op["string"] = std::move(file);
      } else if (!error.empty()) {
        return false;
      } else {
        op["string"] = TextJson(rec.string);
      }
    }
    if (!rec.script.empty()) {
      Json script = TextJson(rec.script);
      // The shorthand is a plain string, used only for an enabled script that reads as text.
      // Otherwise it becomes an object with "enabled": a disabled "x" gives {"text": "x",
      // "enabled": false}, and unreadable bytes give {"hex": ..., "enabled": ...}.
      if (rec.scriptEnabled && script.is_string()) {
        op["script"] = std::move(script);
      } else {
        if (script.is_string()) script = Json{{"text", script}};
        script["enabled"] = rec.scriptEnabled;
        op["script"] = std::move(script);
      }
    }
    bool needCount = false;
    Json tracks = DumpTracks(rec, cls, needCount);
    if (!tracks.empty()) op["tracks"] = std::move(tracks);
    if (needCount) op["trackCount"] = rec.tracks.size();
    if (!rec.animationTail.empty()) op["animationTailHex"] = HexBytes(rec.animationTail);
    if (!rec.links.empty()) {
      Json inputs = Json::array();
      for (int32_t l : rec.links) inputs.push_back(ref(l));
      op["inputs"] = std::move(inputs);
    }
    ops.push_back(std::move(op));
  }
  out["operators"] = std::move(ops);
  Json scripts = Json::array();
  for (const std::string& s : project.scripts) scripts.push_back(TextJson(s));
  out["scripts"] = std::move(scripts);
  // "main" uses the same label-or-index reference as "inputs".
  if (project.hasMain) out["main"] = ref(project.mainIndex);
  if (!project.trailer.empty()) out["trailerHex"] = HexBytes(project.trailer);
  return true;
}

namespace {
// Non-empty objects, and arrays holding objects or arrays, are written one element per line,
// indented two spaces per depth. Arrays of scalars stay on one line, so a key such as [0, 1.5]
// stays compact.
void Pretty(const Json& j, int depth, std::string& out) {
  const std::string pad(2 * (depth + 1), ' '), end(2 * depth, ' ');
  if (j.is_object() && !j.empty()) {
    out += "{\n";
    size_t i = 0;
    for (const auto& [key, value] : j.items()) {
      // Wrapping the key in Json makes dump() quote and escape it.
      out += pad + Json(key).dump() + ": ";
      Pretty(value, depth + 1, out);
      out += ++i < j.size() ? ",\n" : "\n";
    }
    out += end + "}";
  } else if (j.is_array() && !j.empty() &&
             std::any_of(j.begin(), j.end(), [](const Json& e) { return e.is_structured(); })) {
    out += "[\n";
    for (size_t i = 0; i < j.size(); ++i) {
      out += pad;
      Pretty(j[i], depth + 1, out);
      out += i + 1 < j.size() ? ",\n" : "\n";
    }
    out += end + "]";
  } else if (j.is_array()) {
    out += "[";
    for (size_t i = 0; i < j.size(); ++i) out += (i ? ", " : "") + j[i].dump();
    out += "]";
  } else {
    out += j.dump();
  }
}
}  // namespace

// The result ends with a newline.
std::string PrettyJson(const Json& json) {
  std::string out;
  Pretty(json, 0, out);
  return out + "\n";
}

// -----------------------------------------------------------------------------------------------
// [pack]

std::string ShortFloat(float value) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  return std::string(buf, end);
}

namespace {

// Edit distance of two names, ignoring case and blanks: "Perlim" and "perlin" are one apart.
size_t NameDistance(std::string_view a, std::string_view b) {
  auto fold = [](std::string_view s) {
    std::string out;
    for (char c : s) {
      if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
  };
  const std::string x = fold(a), y = fold(b);
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      const size_t up = row[j];
      // The three candidates are deletion, insertion and substitution. A substitution costs
      // nothing when the two characters match.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] != y[j - 1])});
      diagonal = up;
    }
  }
  return row[y.size()];
}

}  // namespace

// Class-table entries 1..kClassCount are compared, and every entry at the smallest distance is
// kept. The result is a message suffix, or "" when no suggestion helps.
std::string NearestClasses(std::string_view name) {
  const auto& table = ClassTable();
  size_t best = SIZE_MAX;
  std::vector<std::string> nearest;
  for (int i = 1; i <= kClassCount; ++i) {
    const std::string& candidate = table[static_cast<size_t>(i)].name;
    const size_t d = NameDistance(name, candidate);
    if (d < best) {
      best = d;
      nearest.clear();
    }
    if (d == best) nearest.push_back(candidate);
  }
  // Far-off names are no help: a third of the name may be wrong, and at least two letters.
  if (best > std::max<size_t>(2, name.size() / 3) || nearest.size() > 3) return "";
  std::string text = "; did you mean ";
  for (size_t i = 0; i < nearest.size(); ++i) {
    // One name gives "a", two give "a or b", three give "a, b or c".
    text += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + ("\"" + nearest[i] + "\"");
  }
  return text + "?";
}

namespace {

// Used once per pack: Pack fills names_ and count_ before any operator is read, then packs each
// operator, then the project-level fields. Each problem is thrown as a PackError. Warnings are
// appended to the caller's vector.
class Packer {
 public:
  Packer(const std::string& baseDirectory, std::vector<std::string>& warnings)
      : base_(baseDirectory.empty() ? fs::path(".") : fs::path(baseDirectory)),
        warnings_(warnings) {}

  // Operators are packed in order, and Reference checks indices against count_, so count_ and
  // names_ must be set before the PackOperator loop.
  void Pack(const Json& j, ProjectData& out) {
    if (!j.is_object()) Throw("the project must be a JSON object");
    CheckKeys(j, "", {"operators", "scripts", "main", "trailerHex", "format", "channels"});
    const Json& ops = j.contains("operators") ? j["operators"] : Json();
    if (!ops.is_array() || ops.empty()) Throw("\"operators\" must be a non-empty array");

    // Names first: inputs and main may refer forward.
    for (size_t i = 0; i < ops.size(); ++i) {
      if (!ops[i].is_object()) Throw(Format("operator %zu must be an object", i));
      if (ops[i].contains("name") && ops[i]["name"].is_string()) {
        // A multimap keeps duplicate names, so Reference can reject an ambiguous one. A non-string
        // name is skipped here and fails later in TextField.
        names_.emplace(ops[i]["name"].get<std::string>(), static_cast<int32_t>(i));
      }
    }
    count_ = static_cast<int32_t>(ops.size());
    // Resetting `out` means nothing from the caller's earlier contents survives.
    out = ProjectData();
    out.records.resize(ops.size());
    for (size_t i = 0; i < ops.size(); ++i) PackOperator(ops[i], i, out.records[i]);

    if (j.contains("scripts")) {
      const Json& scripts = j["scripts"];
      if (!scripts.is_array() || scripts.size() > 3)
        Throw("\"scripts\" must be an array of at most three scripts");
      for (size_t i = 0; i < scripts.size(); ++i) {
        // allowEnabled is false, so an "enabled" key in a project script fails as an unknown
        // field.
        bool enabled = true;
        out.scripts[i] = Text(scripts[i], Format("project script %zu", i + 1),
                              Format("scripts[%zu]", i), &enabled, false);
      }
    }
    // A null "main" is the same as no "main".
    if (j.contains("main") && !j["main"].is_null()) {
      out.hasMain = true;
      out.mainIndex = Reference(j["main"], "\"main\"");
    }
    if (j.contains("trailerHex")) out.trailer = Hex(j["trailerHex"], "\"trailerHex\"");
    std::string error;
    // Runs last, after the records and scripts are in `out`.
    if (j.contains("channels") && !AddChannelScripts(j["channels"], out, error)) Throw(error);
  }

 private:
  // Messages longer than 511 characters are cut short.
  static std::string Format(const char* fmt, auto... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
  }

  static std::string Join(std::initializer_list<const char*> keys) {
    std::string out;
    for (const char* k : keys) out += (out.empty() ? "" : ", ") + std::string(k);
    return out;
  }

  // `where` is the JSON path of the object (operators[3].string); an unknown key is an error
  // at its own path, so a typo in a hand-written project is found at once.
  void CheckKeys(const Json& j, const std::string& where, std::initializer_list<const char*> keys) {
    // An empty `where` reports the bare key. "nmae" in operators[3] gives "operators[3].nmae:
    // unknown field ..." along with the list of allowed keys.
    for (const auto& [key, value] : j.items()) {
      if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
        Throw((where.empty() ? key : where + "." + key) + ": unknown field \"" + key +
              "\" (known here: " + Join(keys) + ")");
    }
  }

  // Anything other than a JSON string, null included, is an error at `where`.
  static std::string String(const Json& j, const std::string& where) {
    if (!j.is_string()) Throw(where + " must be a string");
    return j.get<std::string>();
  }

  static std::vector<uint8_t> Hex(const Json& j, const std::string& where) {
    std::vector<uint8_t> bytes;
    if (!ParseHexBytes(String(j, where), bytes)) Throw(where + " is not a string of hex digits");
    return bytes;
  }

  // A relative path is resolved against base_, which is "." when no directory was given. Opening
  // first gives the system's reason for a failure. The regular-file check then rejects a directory
  // that opened.
  std::vector<uint8_t> ReadFile(const std::string& relative, const std::string& where) {
    const fs::path p = fs::path(relative).is_absolute() ? fs::path(relative) : base_ / relative;
    std::error_code ec;
    std::ifstream in(p, std::ios::binary);
    if (!in) Throw(where + ": cannot open '" + p.string() + "': " + std::strerror(errno));
    if (!fs::is_regular_file(p, ec))
      Throw(where + ": cannot read '" + p.string() + "': not a file");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Only bad() counts as a failure, since reaching the end sets eof and fail as a matter of
    // course.
    if (in.bad()) Throw(where + ": cannot read '" + p.string() + "': " + std::strerror(errno));
    return bytes;
  }

  // UTF-8 text as the project's Windows-1252 bytes; a character the code page lacks is an
  // error naming it (nothing is dropped or replaced behind the author's back).
  static std::string ProjectText(std::string_view utf8, const std::string& where) {
    // On success the bytes are returned. Otherwise the unmapped code point is re-encoded, so the
    // message shows the character itself and its U+ number.
    std::string bytes;
    char32_t cp = 0;
    if (Utf8ToCp1252(utf8, bytes, &cp)) return bytes;
    std::string ch;
    AppendUtf8(cp, ch);
    Throw(where + Format(": \"%s\" (U+%04X) has no Windows-1252 byte; project texts are "
                         "Windows-1252 (give bytes as {\"hex\": ...} if they are meant)",
                         ch.c_str(), static_cast<unsigned>(cp)));
  }

  // A text given inline, as {"text"}, {"hex"} or {"file"} (relative to the JSON file). With
  // `enabled`, the object form may carry "enabled". Text is UTF-8 and becomes Windows-1252;
  // "hex" is bytes as they are; a file is converted when it is UTF-8 (a byte-order mark
  // dropped) and taken as it is otherwise (it is Windows-1252 already).
  std::string Text(const Json& j, const std::string& where, const std::string& path, bool* enabled,
                   bool allowEnabled) {
    // A bare string is UTF-8 text.
    if (j.is_string()) return ProjectText(j.get<std::string>(), where);
    if (!j.is_object()) Throw(where + " must be a string or an object");
    if (allowEnabled) {
      CheckKeys(j, path, {"text", "hex", "file", "enabled"});
    } else {
      CheckKeys(j, path, {"text", "hex", "file"});
    }
    // *enabled is reached only when "enabled" is present, and CheckKeys allows that key only with
    // allowEnabled, where callers pass a non-null pointer.
    if (j.contains("enabled")) {
      if (!j["enabled"].is_boolean()) Throw(where + ": \"enabled\" must be true or false");
      *enabled = j["enabled"].get<bool>();
    }
    // Each contains() adds 0 or 1, so this counts the forms given.
    const int forms = j.contains("text") + j.contains("hex") + j.contains("file");
    if (forms != 1) Throw(where + ": give exactly one of \"text\", \"hex\" and \"file\"");
    if (j.contains("text")) return ProjectText(String(j["text"], where + " \"text\""), where);
    if (j.contains("hex")) return std::string(AsText(Hex(j["hex"], where + " \"hex\"")));
    const std::string file = String(j["file"], where);
    const std::vector<uint8_t> bytes = ReadFile(file, where);
    std::string_view text = AsText(bytes);
    // A file that is not UTF-8 is taken byte for byte. The byte-order mark is removed only from
    // UTF-8 text, before conversion.
    if (!IsValidUtf8(text)) return std::string(text);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return ProjectText(text, where + " (file '" + file + "')");
  }

  // An integer must lie in 0..count_-1: with five operators, 7 gives "outside 0..4". A string is
  // looked up in names_. Any other JSON value fails in String.
  int32_t Reference(const Json& j, const std::string& where) {
    if (j.is_number_integer()) {
      const auto i = j.get<int64_t>();
      if (i < 0 || i >= count_)
        Throw(Format("%s: operator index %lld is outside 0..%d", where.c_str(),
                     static_cast<long long>(i), count_ - 1));
      return static_cast<int32_t>(i);
    }
    const std::string name = String(j, where + " (an operator name or index)");
    const auto n = names_.count(name);
    if (n == 0) Throw(where + ": no operator is named \"" + name + "\"");
    if (n > 1) Throw(where + ": several operators are named \"" + name + "\"; use an index");
    return names_.find(name)->second;
  }

  // Exactly one source is allowed. The name defaults to the last component of "file"; with
  // "base64" and no "name" it stays empty. "size", which dump writes, is allowed but not read,
  // because the count comes from the bytes. "options" are checked against the converter's list
  // before it runs.
  std::string EmbeddedFile(const Json& j, const std::string& where, const std::string& path) {
    CheckKeys(j, path, {"name", "size", "file", "base64", "convert", "options"});
    if (j.contains("file") == j.contains("base64"))
      Throw(where + ": an embedded file needs exactly one of \"file\" and \"base64\"");
    std::vector<uint8_t> bytes;
    std::string name;
    if (j.contains("file")) {
      const std::string path = String(j["file"], where + " \"file\"");
      bytes = ReadFile(path, where);
      name = fs::path(path).filename().string();
    } else if (!Base64Decode(String(j["base64"], where + " \"base64\""), bytes)) {
      Throw(where + ": \"base64\" is not valid base64");
    }
    if (j.contains("convert")) {
      const std::string conv = String(j["convert"], where + " \"convert\"");
      const EmbedConverterEntry* c = FindEmbedConverter(conv);
      if (!c) Throw(where + ": unknown converter \"" + conv + "\" (see `druxtool pack --help`)");
      if (j.contains("options")) {
        const Json& options = j["options"];
        const std::string at = path + ".options";
        if (!options.is_object()) Throw(at + ": \"options\" must be an object");
        for (const auto& [key, value] : options.items()) {
          if (std::find(c->options.begin(), c->options.end(), key) != c->options.end()) continue;
          std::string known;
          for (const std::string& o : c->options) known += (known.empty() ? "" : ", ") + o;
          Throw(at + "." + key + ": converter \"" + conv + "\" has no option \"" + key + "\" (" +
                (known.empty() ? "it takes none" : "it takes: " + known) + ")");
        }
      }
      std::string why;
      std::optional<std::vector<uint8_t>> converted =
          c->convert(bytes, j.contains("options") ? j["options"] : Json(), why);
      if (!converted) Throw(where + ": converter \"" + conv + "\" failed: " + why);
      bytes = std::move(*converted);
    } else if (j.contains("options")) {
      Throw(where + ": \"options\" needs a \"convert\"");
    }
    if (j.contains("name")) name = String(j["name"], where + " \"name\"");
    // Both lengths must fit the int32 fields written below.
    if (name.size() > INT32_MAX / 2 || bytes.size() >= INT32_MAX / 2)
      Throw(where + ": the embedded file is too large");
    // Name length, name, byte count m, then m bytes: the file and one byte that is not part of it.
    std::string block;
    const auto n = static_cast<int32_t>(name.size());
    const auto m = static_cast<int32_t>(bytes.size() + 1);
    block.append(reinterpret_cast<const char*>(&n), 4);
    block += name;
    block.append(reinterpret_cast<const char*>(&m), 4);
    block.append(AsText(bytes));
    block.push_back('\0');
    return block;
  }

  // The hex form copies exactly 32 bytes. The text form allows at most 31 bytes, leaving room for
  // a zero, and is zero-filled. That text is copied as given, without conversion to Windows-1252.
  // With neither form given, the field is left as it was unless `required`.
  void TextField(const Json& op, const char* textKey, const char* hexKey, const std::string& where,
                 std::array<uint8_t, 32>& field, bool required) {
    if (op.contains(textKey) && op.contains(hexKey))
      Throw(where + Format(": give \"%s\" or \"%s\", not both", textKey, hexKey));
    if (op.contains(hexKey)) {
      const std::vector<uint8_t> bytes = Hex(op[hexKey], where + " \"" + hexKey + "\"");
      if (bytes.size() != 32) Throw(where + " \"" + hexKey + "\" must hold 32 bytes");
      std::copy(bytes.begin(), bytes.end(), field.begin());
      return;
    }
    if (!op.contains(textKey)) {
      if (required) Throw(where + Format(": \"%s\" is missing", textKey));
      return;
    }
    const std::string text = String(op[textKey], where + " \"" + textKey + "\"");
    if (text.size() > 31)
      Throw(where + " \"" + textKey + "\" \"" + text + "\" is longer than 31 bytes");
    field.fill(0);
    std::copy(text.begin(), text.end(), field.begin());
  }

  // The label is read first so later messages can name the operator. The class is read before the
  // values because defaults and parameter names come from it. Inputs are resolved last through
  // Reference.
  void PackOperator(const Json& op, size_t index, ProjectRecord& rec) {
    std::string where = Format("operator %zu", index);
    const std::string path = Format("operators[%zu]", index);
    CheckKeys(op, path,
              {"index", "name", "labelHex", "class", "unknownClass", "classHex", "channel",
               "unusedHex", "params", "values", "string", "script", "tracks", "trackCount",
               "animationTailHex", "inputs"});
    // "index" may be left out, but when given it must equal the position.
    if (op.contains("index") && (!op["index"].is_number_integer() ||
                                 op["index"].get<int64_t>() != static_cast<int64_t>(index)))
      Throw(where + ": \"index\" says " + op["index"].dump() +
            " (it is informational and must match the position)");
    TextField(op, "name", "labelHex", where, rec.label, false);
    if (!rec.Label().empty()) where += " (\"" + std::string(rec.Label()) + "\")";
    if (op.contains("unknownClass")) {
      if (op.contains("class")) Throw(where + ": give \"class\" or \"unknownClass\", not both");
      TextField(op, "unknownClass", "classHex", where, rec.className, true);
    } else {
      TextField(op, "class", "classHex", where, rec.className, true);
    }
    // `known` compares names because RecordClass yields a different class for a name it does not
    // know.
    const KOperatorClass& cls = RecordClass(rec);
    const bool known = cls.name == rec.ClassName();
    if (op.contains("class") && !known) {
      // Written by hand, an unknown name is a typo: packing it would silently make a Save.
      Throw(path + ".class: no class is named \"" + std::string(rec.ClassName()) + "\"" +
            NearestClasses(rec.ClassName()) +
            " (\"unknownClass\" keeps a name on purpose; `druxtool classes` lists them all)");
    }
    if (op.contains("unknownClass") && known) {
      Throw(path + ".unknownClass: \"" + cls.name + "\" is a known class; write \"class\"");
    }
    // Reached only through "unknownClass" or "classHex": a plain "class" with an unknown name has
    // already thrown.
    if (!known) {
      warnings_.push_back(where + ": unknown class \"" + std::string(rec.ClassName()) +
                          "\" loads as \"Save\"");
    }
    // Parsed as an int; no range is checked here.
    if (op.contains("channel"))
      rec.timeChannel =
          static_cast<int32_t>(ParseValue(op["channel"], ValueKind::kInt, where + " \"channel\""));
    if (op.contains("unusedHex")) {
      const std::vector<uint8_t> bytes = Hex(op["unusedHex"], where + " \"unusedHex\"");
      // Split at 12, the same boundary at which the dump joined the two fields.
      if (bytes.size() != 44) Throw(where + " \"unusedHex\" must hold 44 bytes");
      std::copy_n(bytes.begin(), 12, rec.unused64.begin());
      std::copy_n(bytes.begin() + 12, 32, rec.unused80.begin());
    }
    PackValues(op, cls, where, rec);

    if (op.contains("string")) {
      const Json& s = op["string"];
      const std::string w = where + " \"string\"";
      // {"file"} is an embedded file for a file-kind string and the text of a file otherwise.
      const bool fileKind = cls.params.size() >= 2 && cls.params[1].type == kParamString &&
                            cls.params[1].max == kStringFile;
      // "base64" always means an embedded file. "file" means one only for a file-kind string; for
      // any other class it is read as text.
      if (s.is_object() && (s.contains("base64") || (fileKind && s.contains("file")))) {
        rec.string = EmbeddedFile(s, w, path + ".string");
      } else {
        rec.string = Text(s, w, path + ".string", nullptr, false);
      }
      // Keeps the string's length within the same bound as an embedded block.
      if (rec.string.size() > INT32_MAX / 2) Throw(w + " is too large");
    }
    if (op.contains("script")) {
      bool enabled = true;
      // A script with no "enabled" key is enabled.
      rec.script = Text(op["script"], where + " \"script\"", path + ".script", &enabled, true);
      rec.scriptEnabled = enabled;
    }
    PackTracks(op, cls, where, path, rec);
    if (op.contains("inputs")) {
      if (!op["inputs"].is_array()) Throw(where + ": \"inputs\" must be an array");
      // Inputs keep the order given, and may name operators further down because names_ is already
      // complete.
      for (const Json& in : op["inputs"]) rec.links.push_back(Reference(in, where + " input"));
    }
  }

  void PackValues(const Json& op, const KOperatorClass& cls, const std::string& where,
                  ProjectRecord& rec) {
    // Raw "values" replace every slot. The count is free and no defaults are applied.
    if (op.contains("values")) {
      if (op.contains("params")) Throw(where + ": give \"params\" or \"values\", not both");
      if (!op["values"].is_array()) Throw(where + ": \"values\" must be an array");
      for (const Json& v : op["values"])
        rec.values.push_back(ParseValue(v, ValueKind::kInt, where + " value"));
      return;
    }
    // Every slot is written: parameters not given take the class default.
    const std::array<uint32_t, 64> defaults = DefaultSlots(cls);
    // Parameters not given keep these defaults.
    rec.values.assign(defaults.begin(), defaults.begin() + cls.slotCount);
    for (const KParamDesc& p : cls.params) {
      // Zeroing the string slots matches the dump's rule that "params" is used only when those
      // slots are zero.
      if (p.type == kParamString) rec.values[p.slot] = 0;
    }
    if (!op.contains("params")) return;
    if (!op["params"].is_object()) Throw(where + ": \"params\" must be an object");
    const bool knownClass = cls.name == rec.ClassName();
    for (const auto& [name, value] : op["params"].items()) {
      const KParamDesc* p = FindParam(cls, name, where);
      const std::string w = where + " parameter \"" + name + "\"";
      // A string parameter is set only through "string".
      if (p->type == kParamString) Throw(w + " is the string parameter: set it with \"string\"");
      if (p->type == kParamVector) {
        // A vector must be three numbers, each packed as a float into consecutive slots.
        if (!value.is_array() || value.size() != 3) Throw(w + ": a vector is [x, y, z]");
        for (int k = 0; k < 3; ++k)
          rec.values[p->slot + k] = ParseValue(value[k], ValueKind::kFloat, w);
      } else {
        rec.values[p->slot] = ParseValue(value, KindOfParam(p->type), w);
        // Only known classes are checked, since an unknown name's class does not describe the
        // stored record.
        if (knownClass) WarnBeyondRange(*p, rec.values[p->slot], w);
      }
    }
  }

  // The format stores any value, so one above the class's maximum is packed as given; the
  // editor would not have let it through, which is worth a word.
  void WarnBeyondRange(const KParamDesc& p, uint32_t raw, const std::string& where) {
    // Only the upper bound is checked. For an int parameter with max 10, a value of 12 is packed
    // and a warning is added.
    if (p.max == 0 && p.def == 0) return;  // no range registered
    if (p.type == kParamInt) {
      const auto value = static_cast<int32_t>(raw), max = static_cast<int32_t>(p.max);
      if (value > max)
        warnings_.push_back(Format("%s: %d is above the class's maximum %d (packed as given)",
                                   where.c_str(), value, max));
    } else if (p.type == kParamFloat) {
      // The comparison is between floats, so a NaN value never produces a warning.
      const float value = std::bit_cast<float>(raw), max = std::bit_cast<float>(p.max);
      if (value > max)
        warnings_.push_back(where + ": " + ShortFloat(value) + " is above the class's maximum " +
                            ShortFloat(max) + " (packed as given)");
    }
  }

  // Never returns null. An unknown name throws, listing every parameter of the class.
  static const KParamDesc* FindParam(const KOperatorClass& cls, const std::string& name,
                                     const std::string& where) {
    for (const KParamDesc& p : cls.params) {
      if (p.name == name) return &p;
    }
    std::string known;
    for (const KParamDesc& p : cls.params) known += (known.empty() ? "\"" : ", \"") + p.name + "\"";
    Throw(where + ": class \"" + cls.name + "\" has no parameter \"" + name + "\" (it has " +
          known + ")");
  }

  // Integers go through ParseValue, so an unnamed kind dumped as a number packs back. Strings must
  // be one of the names below; "integer" and "color" are accepted as alternatives.
  static int32_t TrackKind(const Json& j, const std::string& where) {
    if (j.is_number_integer()) return static_cast<int32_t>(ParseValue(j, ValueKind::kInt, where));
    const std::string s = String(j, where);
    static const std::pair<const char*, int32_t> kKinds[] = {{"none", 0},
                                                             {"int", kTrackInt},
                                                             {"integer", kTrackInt},
                                                             {"float", kTrackFloat},
                                                             {"colour", kTrackColor},
                                                             {"color", kTrackColor},
                                                             {"vector", kTrackVector}};
    for (const auto& [name, kind] : kKinds) {
      if (s == name) return kind;
    }
    Throw(where + ": unknown track kind \"" + s + "\" (none, int, float, colour, vector)");
  }

  // A track's slot is its parameter's position. `tracks` grows to the highest position given, and
  // positions in between stay default tracks. "trackCount" can then add trailing empty tracks, as
  // the dump's needCount requires. With six parameters and a track on parameter 2, the size is 3,
  // and "trackCount": 5 raises it to 5.
  void PackTracks(const Json& op, const KOperatorClass& cls, const std::string& where,
                  const std::string& path, ProjectRecord& rec) {
    if (op.contains("tracks")) {
      if (!op["tracks"].is_object()) Throw(where + ": \"tracks\" must be an object");
      for (const auto& [name, track] : op["tracks"].items()) {
        const KParamDesc* p = FindParam(cls, name, where);
        const std::string w = where + " track \"" + name + "\"";
        const size_t i = static_cast<size_t>(p - cls.params.data());
        if (rec.tracks.size() <= i) rec.tracks.resize(i + 1);
        ProjectTrack& t = rec.tracks[i];
        if (!track.is_object()) Throw(w + " must be an object");
        CheckKeys(track, path + ".tracks." + name, {"kind", "keys"});
        // A missing "kind" is 0, "none".
        t.kind = track.contains("kind") ? TrackKind(track["kind"], w + " \"kind\"") : 0;
        const Json& keys = track.contains("keys") ? track["keys"] : Json::array();
        if (!keys.is_array()) Throw(w + ": \"keys\" must be an array");
        // Key values use the representation of the kind just set, matching DumpTracks.
        const ValueKind vk = KindOfTrack(t.LoadedKind());
        for (const Json& k : keys) {
          // A key is the frame followed by zero to four values. Values not given keep whatever
          // KKey starts with.
          if (!k.is_array() || k.empty() || k.size() > 5)
            Throw(w + ": a key is [frame, value...] with at most four values");
          KKey key;
          key.frame = static_cast<int32_t>(ParseValue(k[0], ValueKind::kInt, w + " frame"));
          for (size_t v = 1; v < k.size(); ++v)
            key.value[v - 1] = ParseValue(k[v], vk, w + " key value");
          t.keys.push_back(key);
        }
      }
    }
    if (op.contains("trackCount")) {
      const Json& n = op["trackCount"];
      // is_number_unsigned is true for any non-negative integer. The count may not fall below the
      // tracks already placed, nor exceed the parameter count.
      if (!n.is_number_unsigned() || n.get<uint64_t>() > cls.params.size() ||
          n.get<uint64_t>() < rec.tracks.size())
        Throw(where +
              ": \"trackCount\" must be between the last track given and the parameter count");
      rec.tracks.resize(n.get<size_t>());
    }
    if (op.contains("animationTailHex"))
      rec.animationTail = Hex(op["animationTailHex"], where + " \"animationTailHex\"");
  }

  // The JSON file's directory, against which relative "file" paths are resolved.
  fs::path base_;
  // The caller's vector, which must outlive the Packer.
  std::vector<std::string>& warnings_;
  // Operator names and their indices, filled before any operator is packed.
  std::multimap<std::string, int32_t> names_;
  // The operator count, which bounds integer references.
  int32_t count_ = 0;
};

}  // namespace

// Catches PackError and the JSON library's own exceptions, such as a get<> on the wrong type. On
// failure, `out` may be partly filled, and `warnings` may already hold entries.
bool JsonToProject(const Json& json, const std::string& baseDirectory, ProjectData& out,
                   std::vector<std::string>& warnings, std::string& error) {
  try {
    Packer(baseDirectory, warnings).Pack(json, out);
    return true;
  } catch (const PackError& e) {
    error = e.message;
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
  }
  return false;
}

}  // namespace drux::tool
