// project_reader - see project_reader.h.
//
// Sections: [reader] bounds-checked access to the inverted bytes, [records] one operator
// section, [file] header, sections, scripts and MAIN, [writer] the inverse.
#include "engine/project_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "engine/time_channel.h"

namespace drux {

namespace {

// ---------------------------------------------------------------------------------------------
// [reader] The bytes stay as stored; each read inverts what it copies, so the file is never
// copied whole. Every read states how many bytes it needs and fails when fewer remain.

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Position() const { return pos_; }
  size_t Remaining() const { return bytes_.size() - pos_; }

  bool Int(int32_t& out) {
    if (Remaining() < 4) return false;
    uint32_t raw;
    std::memcpy(&raw, bytes_.data() + pos_, 4);
    out = static_cast<int32_t>(~raw);
    pos_ += 4;
    return true;
  }
  // Copies n inverted bytes into `out`; the caller has checked n against Remaining().
  void Bytes(uint8_t* out, size_t n) {
    const uint8_t* in = bytes_.data() + pos_;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {  // eight at a time: the fixed fields are 12 and 32 bytes
      uint64_t w;
      std::memcpy(&w, in + i, 8);
      w = ~w;
      std::memcpy(out + i, &w, 8);
    }
    for (; i < n; ++i) out[i] = static_cast<uint8_t>(~in[i]);
    pos_ += n;
  }
  void Words(uint32_t* out, size_t n) {
    if (n == 0) return;  // an empty vector's data() may be null, which memcpy must not see
    std::memcpy(out, bytes_.data() + pos_, n * 4);
    for (size_t i = 0; i < n; ++i) out[i] = ~out[i];
    pos_ += n * 4;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

std::string Format(const char* fmt, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

struct Problems {
  std::vector<ProjectProblem>& list;
  void Error(size_t at, std::string message) {
    list.push_back({ProjectProblem::kError, at, std::move(message)});
  }
  void Warning(size_t at, std::string message) {
    list.push_back({ProjectProblem::kWarning, at, std::move(message)});
  }
};

std::string_view TextField(const std::array<uint8_t, 32>& field) {
  const auto* p = reinterpret_cast<const char*>(field.data());
  return std::string_view(p, strnlen(p, field.size()));
}

void SetTextField(std::array<uint8_t, 32>& field, std::string_view text) {
  field.fill(0);
  std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
}

const char* TrackKindName(int8_t kind) {
  switch (kind) {
    case kTrackInt:
      return "integer";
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

// Reads a length field and checks it against what remains; false on a structural fault. `name`
// gives the field's name and is called only when there is something to report: a sound file
// of many records formats no text at all.
template <typename Name>
bool Length(Reader& r, Problems& p, Name name, int64_t unit, int32_t& out) {
  const size_t at = r.Position();
  if (!r.Int(out)) {
    p.Error(at, name() + " runs past the end of the file");
    return false;
  }
  if (out < 0) {
    p.Error(at, Format("%s is negative (%d)", name().c_str(), out));
    return false;
  }
  if (static_cast<uint64_t>(out) * static_cast<uint64_t>(unit) > r.Remaining()) {
    p.Error(at, Format("%s %d needs %llu bytes but only %zu remain", name().c_str(), out,
                       static_cast<unsigned long long>(static_cast<uint64_t>(out) * unit),
                       r.Remaining()));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// [records]

// The animation data of one record: one track per parameter in class order, until the last
// parameter or until the data is used up. A track that runs past the data ends it; what is
// left is kept as the tail.
template <typename Who>
void ReadTracks(Reader& r, size_t length, const KOperatorClass& cls, Who who, ProjectRecord& rec,
                Problems& p) {
  const size_t end = r.Position() + length;
  for (size_t i = 0; i < cls.params.size() && r.Position() < end; ++i) {
    const size_t at = r.Position();
    const size_t left = end - at;
    int32_t kind = 0, count = 0;
    if (left < 8) {
      p.Warning(at, Format("%s: the track of parameter '%s' runs past the animation data; the "
                           "remaining %zu bytes are not read",
                           who().c_str(), cls.params[i].name.c_str(), left));
      break;
    }
    Reader peek = r;
    peek.Int(kind);
    peek.Int(count);
    if (count < 0 || static_cast<uint64_t>(count) * 20 > left - 8) {
      p.Warning(at, Format("%s: the track of parameter '%s' has %d keys, more than its "
                           "animation data holds; reading stops there",
                           who().c_str(), cls.params[i].name.c_str(), count));
      break;
    }
    r = peek;
    ProjectTrack track;
    track.kind = kind;
    track.keys.resize(static_cast<size_t>(count));
    for (KKey& key : track.keys) {
      uint32_t words[5];
      r.Words(words, 5);
      key.frame = static_cast<int32_t>(words[0]);
      std::memcpy(key.value, words + 1, 16);
    }
    const int8_t loaded = track.LoadedKind();
    const KParamDesc& param = cls.params[i];
    if (loaded > 0 && !TrackFitsType(loaded, param.type)) {
      const char* name = TrackKindName(loaded);
      p.Warning(at, name ? Format("%s: a %s track on parameter '%s' writes nothing", who().c_str(),
                                  name, param.name.c_str())
                         : Format("%s: track kind %d on parameter '%s' writes nothing",
                                  who().c_str(), loaded, param.name.c_str()));
    }
    rec.tracks.push_back(std::move(track));
  }
  const size_t left = end - r.Position();
  rec.animationTail.resize(left);
  r.Bytes(rec.animationTail.data(), left);
}

// The position of the class called `name` (the record's field, at most 32 bytes), 0 when no
// class has that name.
int KnownClassPosition(std::string_view name);

// Reads one operator section. Its class (RecordClass), or null on a structural fault (reading
// cannot go on).
const KOperatorClass* ReadSection(Reader& r, int index, int32_t count, ProjectRecord& rec,
                                  Problems& p) {
  // The record's name in messages, made only when there is one to write.
  auto who = [index] { return Format("operator %d", index); };
  rec.offset = r.Position();
  if (r.Remaining() < kRecordFixedSize) {
    p.Error(r.Position(), Format("%s: the record runs past the end of the file (%zu of 112 "
                                 "bytes remain)",
                                 who().c_str(), r.Remaining()));
    return nullptr;
  }
  r.Bytes(rec.label.data(), 32);
  r.Bytes(rec.className.data(), 32);
  r.Bytes(rec.unused64.data(), 12);
  r.Int(rec.timeChannel);
  r.Bytes(rec.unused80.data(), 32);

  if (rec.Label().size() == 32) {
    p.Warning(rec.offset, who() + ": the name field has no terminating zero; read as 32 bytes");
  }
  const std::string_view className = rec.ClassName();
  if (className.size() == 32) {
    p.Warning(rec.offset + 32,
              who() + ": the class name field has no terminating zero; read as 32 bytes");
  }
  // RecordClass, with the name measured once; a name the index knows is the class's own.
  const int position = KnownClassPosition(className);
  const KOperatorClass& cls = ClassTable()[position != 0 ? position : FindClass(className)];
  if (position == 0 && cls.name != className) {
    p.Warning(rec.offset + 32, Format("%s: unknown class '%.*s' loads as 'Save'", who().c_str(),
                                      static_cast<int>(className.size()), className.data()));
  }
  if (rec.timeChannel < 0 || rec.timeChannel > 1024) {
    p.Warning(rec.offset + 76, Format("%s: time channel %d is outside 0..1024 and reads channel 0",
                                      who().c_str(), rec.timeChannel));
  }

  int32_t v = 0, s = 0, c = 0, a = 0, m = 0;
  const size_t valuesAt = r.Position();
  if (!Length(
          r, p, [&] { return who() + ": value count"; }, 4, v))
    return nullptr;
  if (v != cls.slotCount) {
    p.Warning(valuesAt, Format("%s: %d values stored for the %d slots of '%s'", who().c_str(), v,
                               cls.slotCount, cls.name.c_str()));
  }
  rec.values.resize(static_cast<size_t>(v));
  r.Words(rec.values.data(), rec.values.size());

  if (!Length(
          r, p, [&] { return who() + ": string length"; }, 1, s))
    return nullptr;
  rec.string.resize(static_cast<size_t>(s));
  r.Bytes(reinterpret_cast<uint8_t*>(rec.string.data()), rec.string.size());

  // The script length's sign is the enabled flag; its magnitude is computed in 64 bits so that
  // the most negative value cannot overflow.
  const size_t scriptAt = r.Position();
  if (!r.Int(c)) {
    p.Error(scriptAt, who() + ": script length runs past the end of the file");
    return nullptr;
  }
  const uint64_t scriptBytes = c < 0 ? -static_cast<int64_t>(c) : c;
  if (scriptBytes > r.Remaining()) {
    p.Error(scriptAt,
            Format("%s: script length %d needs %llu bytes but only %zu remain", who().c_str(), c,
                   static_cast<unsigned long long>(scriptBytes), r.Remaining()));
    return nullptr;
  }
  rec.scriptEnabled = c > 0;
  rec.script.resize(scriptBytes);
  r.Bytes(reinterpret_cast<uint8_t*>(rec.script.data()), rec.script.size());

  if (!Length(
          r, p, [&] { return who() + ": animation data length"; }, 1, a))
    return nullptr;
  ReadTracks(r, static_cast<size_t>(a), cls, who, rec, p);

  if (!Length(
          r, p, [&] { return who() + ": link count"; }, 4, m))
    return nullptr;
  rec.links.resize(static_cast<size_t>(m));
  const size_t linksAt = r.Position();
  r.Words(reinterpret_cast<uint32_t*>(rec.links.data()), rec.links.size());
  for (size_t i = 0; i < rec.links.size(); ++i) {
    if (rec.links[i] < 0 || rec.links[i] >= count) {
      p.Error(linksAt + 4 * i, Format("%s: link %zu names operator %d, outside 0..%d",
                                      who().c_str(), i, rec.links[i], count - 1));
    }
  }
  return &cls;
}

}  // namespace

// -----------------------------------------------------------------------------------------------
// [file]

std::string_view ProjectRecord::Label() const {
  return TextField(label);
}
std::string_view ProjectRecord::ClassName() const {
  return TextField(className);
}
void ProjectRecord::SetLabel(std::string_view text) {
  SetTextField(label, text);
}
void ProjectRecord::SetClassName(std::string_view text) {
  SetTextField(className, text);
}

namespace {

// Class positions by name: open addressing with a hash of the first and last eight bytes of the
// name. FindClass compares against every name in turn, and a general hash map spent more on
// hashing and its buckets than the rest of a record's parsing; a project asks once or twice per
// record. Only names of at most 32 bytes can be asked for (the record's field).
class ClassIndex {
 public:
  ClassIndex() {
    const auto& table = ClassTable();
    for (int i = 1; i <= kClassCount; ++i) {
      const std::string_view name = table[i].name;
      if (name.size() > 32) continue;
      Slot* s = &slots_[Hash(name) & kMask];
      while (s->position != 0 && s->name != name) s = &slots_[(s - slots_.data() + 1) & kMask];
      if (s->position == 0) *s = {name, i};  // the first position of a name wins, as in FindClass
    }
  }
  // The position of `name`, or 0.
  int Find(std::string_view name) const {
    for (const Slot* s = &slots_[Hash(name) & kMask]; s->position != 0;
         s = &slots_[(s - slots_.data() + 1) & kMask]) {
      if (s->name == name) return s->position;
    }
    return 0;
  }

 private:
  struct Slot {
    std::string_view name;
    int position = 0;
  };
  static constexpr size_t kMask = 255;  // 256 slots for 105 names

  static uint64_t Word(const char* p, size_t n) {  // n <= 8 bytes, little-endian
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    return w;
  }
  static size_t Hash(std::string_view name) {
    const size_t n = name.size();
    const uint64_t first = Word(name.data(), std::min<size_t>(n, 8));
    const uint64_t last = n > 8 ? Word(name.data() + n - 8, 8) : 0;
    const uint64_t h = (first * 0x9E3779B97F4A7C15ull) ^ (last * 0xC2B2AE3D27D4EB4Full) ^ n;
    return static_cast<size_t>(h >> 40);
  }
  std::array<Slot, kMask + 1> slots_{};
};

int KnownClassPosition(std::string_view name) {
  static const ClassIndex index;
  return index.Find(name);
}

}  // namespace

const KOperatorClass& RecordClass(const ProjectRecord& record) {
  const std::string_view name = record.ClassName();
  const int position = KnownClassPosition(name);
  return ClassTable()[position != 0 ? position : FindClass(name)];
}

bool ProjectParseResult::Ok() const {
  return ErrorCount() == 0;
}

size_t ProjectParseResult::ErrorCount() const {
  return std::count_if(problems.begin(), problems.end(), [](const ProjectProblem& p) {
    return p.severity == ProjectProblem::kError;
  });
}

std::string ProjectParseResult::FirstError() const {
  for (const ProjectProblem& p : problems) {
    if (p.severity == ProjectProblem::kError) return Format("offset %zu: ", p.offset) + p.message;
  }
  return {};
}

namespace {

// The file as ParseProject reads it; each section is read into slot(i, count) and handed to
// done(i, count, its class).
template <typename Slot, typename Done>
void ParseInto(std::span<const uint8_t> fileBytes, ProjectParseResult& result, Slot slot,
               Done done) {
  Problems p{result.problems};
  ProjectData& data = result.data;
  Reader r(fileBytes);

  int32_t mark = 0, count = 0;
  if (!r.Int(mark)) {
    p.Error(0, "the file is too short for the format mark");
    return;
  }
  if (mark != kProjectFormatMark) {
    p.Error(0, Format("the format mark is %d, not -3 (not a project file)", mark));
    return;
  }
  if (!r.Int(count)) {
    p.Error(4, "the file ends before the operator count");
    return;
  }
  if (count <= 0) {
    p.Error(4, Format("the operator count %d is not greater than 0", count));
    return;
  }
  // Every section takes at least its fixed part and four length fields: a count that cannot
  // fit is refused before anything is reserved for it.
  constexpr uint64_t kMinSection = kRecordFixedSize + 5 * 4;
  if (static_cast<uint64_t>(count) * kMinSection > r.Remaining()) {
    p.Error(4, Format("the operator count %d needs at least %llu bytes but only %zu remain", count,
                      static_cast<unsigned long long>(count * kMinSection), r.Remaining()));
    return;
  }

  for (int i = 0; i < count; ++i) {
    ProjectRecord& rec = slot(i, count);
    const KOperatorClass* cls = ReadSection(r, i, count, rec, p);
    if (cls == nullptr) return;
    done(i, count, rec, *cls);
  }

  for (int i = 0; i < 3; ++i) {
    int32_t length = 0;
    if (!Length(
            r, p, [i] { return Format("project script %d length", i + 1); }, 1, length))
      return;
    data.scripts[i].resize(static_cast<size_t>(length));
    r.Bytes(reinterpret_cast<uint8_t*>(data.scripts[i].data()), data.scripts[i].size());
  }

  const size_t tagAt = r.Position();
  int32_t tag = 0;
  if (r.Remaining() >= 4) {
    Reader peek = r;
    peek.Int(tag);
    if (tag == kProjectMainTag) {
      r = peek;
      const size_t indexAt = r.Position();
      if (!r.Int(data.mainIndex)) {
        p.Error(indexAt, "the MAIN tag is not followed by an operator index");
        return;
      }
      data.hasMain = true;
      if (data.mainIndex < 0 || data.mainIndex >= count) {
        p.Error(indexAt, Format("the MAIN index %d is outside 0..%d", data.mainIndex, count - 1));
      }
    }
  }
  if (!data.hasMain) p.Warning(tagAt, "the file has no MAIN tag: there is no main operator");
  if (r.Remaining() > 0) {
    p.Warning(r.Position(),
              Format("%zu bytes after the end of the project are not read", r.Remaining()));
    data.trailer.resize(r.Remaining());
    r.Bytes(data.trailer.data(), data.trailer.size());
  }
}

}  // namespace

ProjectParseResult ParseProject(std::span<const uint8_t> fileBytes) {
  ProjectParseResult result;
  ParseInto(
      fileBytes, result,
      [&](int i, int count) -> ProjectRecord& {
        if (i == 0) result.data.records.resize(static_cast<size_t>(count));
        return result.data.records[static_cast<size_t>(i)];
      },
      [](int, int, const ProjectRecord&, const KOperatorClass&) {});
  return result;
}

ProjectParseResult ParseProjectStreaming(
    std::span<const uint8_t> fileBytes,
    const std::function<void(const ProjectSection& section)>& onRecord) {
  ProjectParseResult result;
  ProjectRecord record;
  ParseInto(
      fileBytes, result,
      [&](int, int) -> ProjectRecord& {
        record.tracks.clear();  // appended to by the reader; the other fields are overwritten
        return record;
      },
      [&](int i, int count, const ProjectRecord& rec, const KOperatorClass& cls) {
        onRecord(ProjectSection{i, count, rec, cls});
      });
  return result;
}

// -----------------------------------------------------------------------------------------------
// [writer]

namespace {
class Writer {
 public:
  void Int(int32_t v) { Raw(&v, 4); }
  void Word(uint32_t v) { Raw(&v, 4); }
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  template <typename Bytes>
  void Block(const Bytes& bytes) {
    Raw(bytes.data(), bytes.size());
  }
  std::vector<uint8_t> out;
};

size_t TracksSize(const ProjectRecord& rec) {
  size_t n = rec.animationTail.size();
  for (const ProjectTrack& t : rec.tracks) n += 8 + 20 * t.keys.size();
  return n;
}
}  // namespace

std::vector<uint8_t> WriteProject(const ProjectData& project) {
  Writer w;
  w.Int(kProjectFormatMark);
  w.Int(static_cast<int32_t>(project.records.size()));
  for (const ProjectRecord& rec : project.records) {
    w.Block(rec.label);
    w.Block(rec.className);
    w.Block(rec.unused64);
    w.Int(rec.timeChannel);
    w.Block(rec.unused80);
    w.Int(static_cast<int32_t>(rec.values.size()));
    for (uint32_t v : rec.values) w.Word(v);
    w.Int(static_cast<int32_t>(rec.string.size()));
    w.Block(rec.string);
    const auto c = static_cast<int32_t>(rec.script.size());
    w.Int(rec.scriptEnabled ? c : -c);
    w.Block(rec.script);
    w.Int(static_cast<int32_t>(TracksSize(rec)));
    for (const ProjectTrack& t : rec.tracks) {
      w.Int(t.kind);
      w.Int(static_cast<int32_t>(t.keys.size()));
      for (const KKey& k : t.keys) {
        w.Int(k.frame);
        for (uint32_t v : k.value) w.Word(v);
      }
    }
    w.Block(rec.animationTail);
    w.Int(static_cast<int32_t>(rec.links.size()));
    for (int32_t l : rec.links) w.Int(l);
  }
  for (const std::string& s : project.scripts) {
    w.Int(static_cast<int32_t>(s.size()));
    w.Block(s);
  }
  if (project.hasMain) {
    w.Int(kProjectMainTag);
    w.Int(project.mainIndex);
  }
  w.Block(project.trailer);
  for (uint8_t& b : w.out) b = static_cast<uint8_t>(~b);
  return std::move(w.out);
}

}  // namespace drux
