// info - `druxtool info FILE.drux`: a compact table of a project, one operator a line.
//
// Read from the parsed file alone (nothing is built or evaluated), so it also describes a
// project whose operators would not run here. Unknown class names are shown as written, with
// the class they load as.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "describe.h"
#include "engine/class_table.h"
#include "project_file.h"
#include "subcommand.h"

namespace drux::tool {

namespace {

// The command name, used in every usage error and failure message and in the registration at the
// end.
constexpr char kName[] = "info";

// Rows are built to match these headings cell for cell, and the column count is taken from this
// array, so a new column needs both a heading here and a cell in the same place in Row.
const char* const kHeadings[] = {"#",  "name",    "class",    "output",
                                 "in", "channel", "animated", "script"};
constexpr size_t kColumns = std::size(kHeadings);

// Text fields may hold anything: control bytes are shown as '?', so one record is one line.
std::string Printable(std::string_view text) {
  std::string out;
  // Bytes below 0x20 and 0x7f become '?', and bytes from 0x80 up pass unchanged because the cast
  // keeps them from being negative; "a\tb" prints as "a?b".
  for (char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  return out;
}

// Builds one table row, in heading order, from the record alone; index is the record's position in
// the project.
std::vector<std::string> Row(const ProjectRecord& rec, size_t index) {
  const KOperatorClass& cls = RecordClass(rec);
  // RecordClass gives the class the record loads as, so a name that differs from the stored class
  // name is an unknown class, shown quoted with the text "(loads as Save)".
  const bool known = cls.name == rec.ClassName();
  std::string inputs;
  // Links are joined with commas, so links {2, 5} give "2,5", and a record without links shows
  // "-".
  for (int32_t link : rec.links) inputs += (inputs.empty() ? "" : ",") + std::to_string(link);
  std::string animated;
  for (size_t t = 0; t < rec.tracks.size(); ++t) {
    // A track is listed as animated only when it has keys.
    if (rec.tracks[t].keys.empty()) continue;
    // Tracks follow the class's parameters by position, and a track past the last parameter is
    // shown by number: the third track of a two-parameter class reads "#2".
    const std::string name = t < cls.params.size() ? cls.params[t].name : "#" + std::to_string(t);
    animated += (animated.empty() ? "" : ",") + name;
  }
  std::string script = "-";
  if (!rec.script.empty()) {
    // A 120-byte script that is switched off reads "120 bytes (off)", and a record without a
    // script reads "-".
    script = std::to_string(rec.script.size()) + " bytes" + (rec.scriptEnabled ? "" : " (off)");
  }
  return {std::to_string(index),
          rec.Label().empty() ? "-" : Printable(rec.Label()),
          known ? cls.name : "\"" + Printable(rec.ClassName()) + "\" (loads as Save)",
          OutputKindName(cls.outputKind),
          inputs.empty() ? "-" : inputs,
          std::to_string(rec.timeChannel),
          animated.empty() ? "-" : animated,
          script};
}

// Exactly one project file, and no options, are accepted; --help never gets here because main
// handles it first.
int Run(const std::vector<std::string>& args) {
  std::string input;
  for (const std::string& a : args) {
    if (!a.empty() && a[0] == '-') return UsageError(kName, "unknown option '" + a + "'");
    if (!input.empty()) return UsageError(kName, "one project file at a time");
    input = a;
  }
  if (input.empty()) return UsageError(kName, "no project file given");

  ProjectParseResult parsed;
  std::string error;
  // The read fails only on errors; problems that still let the project load are counted further
  // down as warnings.
  if (!ReadLoadableProject(input, parsed, error)) return Fail(kName, error);
  const ProjectData& data = parsed.data;

  std::vector<std::vector<std::string>> rows;
  // The heading row goes into the width pass, so a heading longer than every cell below it widens
  // its column.
  rows.emplace_back(std::begin(kHeadings), std::end(kHeadings));
  for (size_t i = 0; i < data.records.size(); ++i) rows.push_back(Row(data.records[i], i));
  std::vector<size_t> width(kColumns, 0);
  for (const auto& row : rows) {
    // Each column is as wide as its longest cell, headings included.
    for (size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], row[c].size());
  }

  std::printf("%s: %zu operators\n", input.c_str(), data.records.size());
  for (const auto& row : rows) {
    std::string line = " ";
    for (size_t c = 0; c < kColumns; ++c) {
      std::string cell = row[c];
      // The index reads best right-aligned; the last column needs no padding.
      if (c == 0) cell = std::string(width[c] - cell.size(), ' ') + cell;
      // No cell is longer than its width, so this only pads, leaving two spaces between columns
      // and no trailing spaces after the last column.
      if (c + 1 < kColumns) cell.resize(width[c] + 2, ' ');
      line += cell;
    }
    std::printf("%s\n", line.c_str());
  }
  if (data.hasMain) {
    // The main operator is shown by its label in quotes, or by its class name when it has no
    // label.
    const ProjectRecord& main = data.records[static_cast<size_t>(data.mainIndex)];
    std::printf("main: #%d %s\n", data.mainIndex,
                main.Label().empty() ? RecordClass(main).name.c_str()
                                     : ("'" + Printable(main.Label()) + "'").c_str());
  } else {
    std::printf("main: none (the player draws nothing)\n");
  }
  // The three project scripts are printed in storage order as 1, 2 and 3.
  std::printf(
      "project scripts: 1 (every frame) %zu bytes, 2 (start) %zu bytes, 3 (start) %zu "
      "bytes\n",
      data.scripts[0].size(), data.scripts[1].size(), data.scripts[2].size());
  // Warnings are only counted here and do not change the exit status.
  size_t warnings = parsed.problems.size();
  if (warnings > 0)
    std::printf("%zu warning%s (`druxtool validate` lists them)\n", warnings,
                warnings == 1 ? "" : "s");
  return kExitOk;
}

std::string Usage() {
  return "usage: druxtool info FILE.drux\n\n"
         "A compact table of the project: for each operator its index, name, class, output\n"
         "kind, inputs (by index), time channel, animated parameters and whether it has a\n"
         "script; then the main operator and the sizes of the three project scripts.\n";
}

// Registration runs during static initialization; the bool exists only so the call has somewhere
// to happen.
const bool registered =
    RegisterSubcommand({kName, "a compact table of a project's operators", Usage, Run});

}  // namespace

}  // namespace drux::tool
