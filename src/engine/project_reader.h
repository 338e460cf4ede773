// project_reader - the ".drux" project file as a value: a bounds-checked parser and a writer.
//
// ParseProject turns the bytes of a file, as stored on disk (every byte inverted), into a
// ProjectData without touching GL, Lua or the operator graph, so it can be fuzzed and used by
// tools. Every length, count and index is checked against the bytes that remain before anything
// is allocated or copied. A structural fault (a field that runs past the end, a negative
// length, a link or MAIN index outside the operator list) rejects the whole file; the result
// lists every problem that could be found with its byte offset.
//
// ProjectData keeps everything the file holds, including the fields the player never reads, so
// WriteProject(ParseProject(bytes)) reproduces the bytes exactly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/class_table.h"

namespace drux {

inline constexpr int32_t kProjectFormatMark = -3;
inline constexpr int32_t kProjectMainTag = 0x4E49414D;  // "MAIN"
inline constexpr size_t kRecordFixedSize = 112;

// One parameter's keyframe track as stored: the 32-bit kind (the loader keeps only its low
// byte, as a signed byte) and the keys in file order.
struct ProjectTrack {
  int32_t kind = 0;
  std::vector<KKey> keys;

  int8_t LoadedKind() const { return static_cast<int8_t>(kind & 0xFF); }
  bool Empty() const { return kind == 0 && keys.empty(); }
};

// One operator section: the record and its links.
struct ProjectRecord {
  std::array<uint8_t, 32> label{};      // offset 0: the operator's name (not read by the player)
  std::array<uint8_t, 32> className{};  // offset 32
  std::array<uint8_t, 12> unused64{};   // offsets 64..75, not read by the player
  int32_t timeChannel = 0;              // offset 76, as stored (the engine clamps)
  std::array<uint8_t, 32> unused80{};   // offsets 80..111, not read by the player
  std::vector<uint32_t> values;         // v slots
  std::string string;                   // s bytes
  std::string script;                   // abs(c) bytes
  bool scriptEnabled = false;           // c > 0
  std::vector<ProjectTrack> tracks;     // one per parameter, in class order, as many as stored
  std::vector<uint8_t> animationTail;   // bytes of the animation data after the last track
  std::vector<int32_t> links;           // input indices in file order

  size_t offset = 0;  // where the record starts in the file (diagnostics only)

  // Text fields: up to the first zero, or all 32 bytes when there is none.
  std::string_view Label() const;
  std::string_view ClassName() const;
  void SetLabel(std::string_view text);
  void SetClassName(std::string_view text);
};

struct ProjectData {
  std::vector<ProjectRecord> records;
  std::array<std::string, 3> scripts;  // raw bytes; the loader cuts each at its first zero
  bool hasMain = false;
  int32_t mainIndex = 0;
  std::vector<uint8_t> trailer;  // bytes after the scripts (and MAIN) that nothing reads
};

struct ProjectProblem {
  enum Severity { kWarning, kError };
  Severity severity = kError;
  size_t offset = 0;
  std::string message;
};

struct ProjectParseResult {
  ProjectData data;  // complete only when Ok()
  std::vector<ProjectProblem> problems;

  bool Ok() const;
  size_t ErrorCount() const;
  // The first error as "offset N: message"; empty when Ok().
  std::string FirstError() const;
};

// Parses a file as stored on disk (inverted bytes). Never reads outside `fileBytes`.
ProjectParseResult ParseProject(std::span<const uint8_t> fileBytes);

// One section as ParseProjectStreaming hands it over.
struct ProjectSection {
  int index = 0;                // position in the file
  int count = 0;                // the file's operator count (checked against its size)
  const ProjectRecord& record;  // valid during the call only
  const KOperatorClass& cls;    // RecordClass(record), found while reading the section
};

// ParseProject without keeping the records, for loading: each section is handed to `onRecord` as
// soon as it is read, in one record object reused from section to section (its buffers keep
// their room, so a sound file allocates next to nothing per record), and `data.records` stays
// empty. Records before a structural fault have been handed over when the result says so.
ProjectParseResult ParseProjectStreaming(
    std::span<const uint8_t> fileBytes,
    const std::function<void(const ProjectSection& section)>& onRecord);

// The inverse: the bytes to store on disk. Counts and lengths come from the vectors.
std::vector<uint8_t> WriteProject(const ProjectData& project);

// The class a record names (FindClass: unknown names give "Save").
const KOperatorClass& RecordClass(const ProjectRecord& record);

}  // namespace drux
