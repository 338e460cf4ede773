// project_json - a project as readable JSON and back (the format of docs/project-format.md).
//
// ProjectToJson writes canonical records in their readable form (parameters by name, colours
// as "0xAARRGGBB", tracks by parameter name, inputs by operator name) and falls back to raw
// fields ("values", "labelHex", "...Hex") only for what a readable form cannot carry, so that
// JsonToProject(ProjectToJson(p)) == p for every parsed project.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/project_reader.h"

namespace drux::tool {

using Json = nlohmann::ordered_json;

struct DumpOptions {
  // When set, embedded files are written into this directory instead of inline as base64,
  // and referenced by a path relative to `jsonDirectory` (where the JSON will live).
  std::string extractDirectory;
  std::string jsonDirectory;
};

// Returns false with a reason in `error` (only extraction can fail).
bool ProjectToJson(const ProjectData& project, const DumpOptions& options, Json& out,
                   std::string& error);

// `baseDirectory` resolves the relative paths of embedded files and script files. Warnings
// (for example an unknown class name) are appended to `warnings`.
bool JsonToProject(const Json& json, const std::string& baseDirectory, ProjectData& out,
                   std::vector<std::string>& warnings, std::string& error);

// Two-space indented JSON with arrays of plain values on one line ([frame, x, y, z]).
std::string PrettyJson(const Json& json);

// "; did you mean "Perlin"?" for the registered classes nearest to `name`, or "" when none is
// near enough to help.
std::string NearestClasses(std::string_view name);
// The shortest decimal that reads back as the same single: 0.2, not 0.20000000298023224.
std::string ShortFloat(float value);

// Small codecs shared with the tests of the tool.
std::string Hex32(uint32_t value);
std::string Base64Encode(std::span<const uint8_t> bytes);
bool Base64Decode(std::string_view text, std::vector<uint8_t>& out);
bool IsValidUtf8(std::string_view text);
// Project texts are Windows-1252. Its bytes as UTF-8, or nullopt when one of them has no
// character (0x81, 0x8D, 0x8F, 0x90, 0x9D).
std::optional<std::string> Cp1252ToUtf8(std::string_view bytes);
// UTF-8 text as Windows-1252 bytes. False when a character has no byte there (its code point
// in `unmapped`) or the text is not UTF-8 (U+FFFD there).
bool Utf8ToCp1252(std::string_view text, std::string& out, char32_t* unmapped);

}  // namespace drux::tool
