// validate - `druxtool validate FILE.drux...`: structural diagnostics with byte offsets.
#include <cstdio>

#include "engine/files.h"
#include "project_file.h"
#include "subcommand.h"

namespace drux::tool {

namespace {

int ValidateOne(const std::string& path) {
  ProjectParseResult parsed;
  std::string error;
  if (!ReadProjectFile(path, parsed, error)) return Fail("validate", error);
  if (!parsed.Ok()) {
    for (const ProjectProblem& p : parsed.problems) {
      std::printf("%s: %s\n", path.c_str(), DescribeProblem(p).c_str());
    }
    std::printf("%s: rejected: %zu error(s); the player loads nothing from this file\n",
                path.c_str(), parsed.ErrorCount());
    return kExitFailure;
  }
  const ProjectData& d = parsed.data;
  std::string main = "no main operator";
  if (d.hasMain) {
    const std::string_view label = d.records[static_cast<size_t>(d.mainIndex)].Label();
    main = "main " + std::to_string(d.mainIndex) + " \"" + std::string(label) + "\"";
  }
  const size_t warnings = parsed.problems.size();
  std::printf("%s: ok: %zu operators, %s, scripts of %zu/%zu/%zu bytes, %zu warning(s)\n",
              path.c_str(), d.records.size(), main.c_str(), d.scripts[0].size(),
              d.scripts[1].size(), d.scripts[2].size(),
              warnings + (ExtensionOf(path) != ".drux" ? 1 : 0));
  if (ExtensionOf(path) != ".drux") {
    std::printf("%s: warning: the player loads only files ending in .drux\n", path.c_str());
  }
  for (const ProjectProblem& p : parsed.problems) {
    std::printf("%s: %s\n", path.c_str(), DescribeProblem(p).c_str());
  }
  return kExitOk;
}

int RunValidate(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("validate", "no project file given");
  int status = kExitOk;
  for (const std::string& a : args) {
    if (!a.empty() && a[0] == '-') return UsageError("validate", "unknown option '" + a + "'");
  }
  for (const std::string& a : args) {
    if (ValidateOne(a) != kExitOk) status = kExitFailure;
  }
  return status;
}

const bool registered = RegisterSubcommand(
    {"validate", "check a project file's structure",
     [] {
       return std::string(
           "usage: druxtool validate FILE.drux...\n\n"
           "Reads each file as the player does. A sound file gives one summary line (operators,\n"
           "main operator, script sizes) followed by any warnings, and exit status 0. A file the\n"
           "player would reject gives every problem found with its byte offset, and exit status\n"
           "1. Warnings (an unknown class, an unterminated name, a track that writes nothing)\n"
           "do not stop the file from loading.\n");
     },
     RunValidate});

}  // namespace

}  // namespace drux::tool
