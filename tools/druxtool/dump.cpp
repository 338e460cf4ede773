// dump - `druxtool dump FILE.drux`: a project as readable JSON (the input format of `pack`).
#include <filesystem>
#include <fstream>
#include <iostream>

#include "describe.h"
#include "project_file.h"
#include "project_json.h"
#include "subcommand.h"

namespace drux::tool {

namespace {

// Arguments are checked first, then the project is read and turned into JSON, and only then is
// anything written. On any error it returns before the output is opened.
int RunDump(const std::vector<std::string>& args) {
  std::string input, output;
  DumpOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // This check comes before either option reads args[++i], so "-o" given last is reported
    // instead of reading past the end.
    if ((a == "-o" || a == "--extract") && i + 1 >= args.size()) {
      return UsageError("dump", a + " needs a value");
    }
    if (a == "-o") {
      output = args[++i];
    } else if (a == "--extract") {
      options.extractDirectory = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("dump", "unknown option '" + a + "'");
    } else if (input.empty()) {
      input = a;
    } else {
      return UsageError("dump", "only one project file at a time");
    }
  }
  if (input.empty()) return UsageError("dump", "no project file given");
  // This is checked only with -o and before the project is read, so a dump that would overwrite
  // its own input never starts.
  if (!output.empty() && SameFile(input, output))
    return Fail("dump", OutputIsInput(output, "give -o FILE.json"));

  ProjectParseResult parsed;
  std::string error;
  if (!ReadLoadableProject(input, parsed, error)) return Fail("dump", error);
  if (!output.empty()) {
    // Extracted files are referenced relative to the JSON file's folder. For "out/p.json" that is
    // "out"; for a bare "p.json" it is "".
    options.jsonDirectory = std::filesystem::path(output).parent_path().string();
  }
  Json json;
  if (!ProjectToJson(parsed.data, options, json, error)) return Fail("dump", error);
  const std::string text = PrettyJson(json);
  // Without -o the JSON goes to standard output.
  if (output.empty()) {
    std::cout << text;
    return kExitOk;
  }
  std::ofstream out(output, std::ios::binary);
  if (!out) return Fail("dump", "cannot write '" + output + "': " + SystemReason());
  out << text;
  // The flush is checked so that a failed write is reported here rather than lost when the stream
  // closes.
  if (!out.flush()) return Fail("dump", "cannot write '" + output + "': " + SystemReason());
  return kExitOk;
}

// The variable exists only so that the registration runs during static initialisation.
const bool registered = RegisterSubcommand(
    {"dump", "write a project as readable JSON",
     [] {
       return std::string(
           "usage: druxtool dump FILE.drux [-o OUT.json] [--extract DIR]\n\n"
           "Writes the project as JSON (standard output unless -o is given): each operator with "
           "its\n"
           "name, class, time channel, parameter values by name (colours as \"0xAARRGGBB\"), "
           "string,\n"
           "script with its enabled flag, keyframe tracks by parameter name and inputs; then the "
           "three\n"
           "project scripts and the main operator. Embedded files are written inline as base64; "
           "with\n"
           "--extract DIR they are written to DIR (as INDEX-NAME) and referenced by a path "
           "relative to\n"
           "the JSON file. Texts are turned from the project's Windows-1252 into UTF-8 (bytes "
           "it has\n"
           "no character for as {\"hex\": ...}). `druxtool pack` turns the result back into the "
           "same bytes.\n"
           "The format is described in docs/project-format.md.\n");
     },
     RunDump});

}  // namespace

}  // namespace drux::tool
