// validate - `druxtool validate FILE.drux...`: structural diagnostics with byte offsets, and the
// script calls that a sandboxed run refuses.
#include <cstdio>

#include "engine/files.h"
#include "project_checks.h"
#include "project_file.h"
#include "script/sandbox_scan.h"
#include "subcommand.h"

namespace drux::tool {

namespace {

// One warning line per call in the project's scripts that a sandboxed run refuses. Disabled
// operator scripts do not run and are not looked at.
std::vector<std::string> SandboxWarnings(const ProjectData& d) {
  std::vector<std::string> lines;
  auto scan = [&lines](const std::string& where, std::string_view script) {
    for (const KSandboxFinding& f : ScanForRefusedCalls(script)) {
      lines.push_back("warning: " + where + ", line " + std::to_string(f.line) + ": " + f.message +
                      " (druxplay --trust-scripts allows it)");
    }
  };
  for (size_t i = 0; i < d.scripts.size(); ++i)
    scan("project script " + std::to_string(i + 1), d.scripts[i]);
  for (size_t i = 0; i < d.records.size(); ++i) {
    const ProjectRecord& r = d.records[i];
    if (!r.scriptEnabled) continue;
    scan("script of operator " + std::to_string(i) + " \"" + std::string(r.Label()) + "\"",
         r.script);
  }
  return lines;
}

// Validates one path and returns its exit status: a file the reader rejects prints its problems
// and a rejection line and stops, while an accepted file prints one summary line and then each
// warning and error on its own line.
int ValidateOne(const std::string& path) {
  ProjectParseResult parsed;
  std::string error;
  // A file that cannot be read at all ends here with Fail, before any problem or summary is
  // printed.
  if (!ReadProjectFile(path, parsed, error)) return Fail("validate", error);
  // When the parse is not Ok, every recorded problem is listed, warnings included, since the file
  // as a whole will not load.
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
  const std::vector<std::string> sandbox = SandboxWarnings(d);
  // The reader has said what it sees in the records (channels, tracks, a missing main).
  const std::vector<KProjectFinding> findings = CheckProject(d, {.recordChecks = false});
  // Only findings flagged as errors count here; the rest of the findings become warnings below.
  size_t errors = 0;
  for (const KProjectFinding& f : findings) errors += f.error ? 1 : 0;
  // An accepted parse can still carry problems, and each of them counts as a warning: for example
  // 2 problems, 1 sandbox line and 3 findings of which 1 is an error give 2 + 1 + 2 = 5 warnings.
  const size_t warnings = parsed.problems.size() + sandbox.size() + findings.size() - errors;
  // Any error in the findings switches the status word from "ok" to the compile message; the three
  // script sizes are read from indices 0, 1 and 2 of d.scripts.
  std::printf("%s: %s: %zu operators, %s, scripts of %zu/%zu/%zu bytes, ", path.c_str(),
              errors > 0 ? "scripts that do not compile" : "ok", d.records.size(), main.c_str(),
              d.scripts[0].size(), d.scripts[1].size(), d.scripts[2].size());
  if (errors > 0) std::printf("%zu error(s), ", errors);
  // The extension warning is added to the count here so the total matches the lines printed after
  // the summary.
  std::printf("%zu warning(s)\n", warnings + (ExtensionOf(path) != ".drux" ? 1 : 0));
  if (ExtensionOf(path) != ".drux") {
    std::printf("%s: warning: the player loads only files ending in .drux\n", path.c_str());
  }
  for (const ProjectProblem& p : parsed.problems) {
    std::printf("%s: %s\n", path.c_str(), DescribeProblem(p).c_str());
  }
  // Output order is fixed: extension warning, reader problems, sandbox warnings, then the
  // checker's findings.
  for (const std::string& line : sandbox) std::printf("%s: %s\n", path.c_str(), line.c_str());
  for (const KProjectFinding& f : findings)
    std::printf("%s: %s: %s\n", path.c_str(), f.error ? "error" : "warning", f.text.c_str());
  return errors > 0 ? kExitFailure : kExitOk;
}

// All arguments are checked for options before any file is read, so one bad option stops the run
// with no output for any file.
int RunValidate(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("validate", "no project file given");
  int status = kExitOk;
  for (const std::string& a : args) {
    // Any argument starting with '-' counts as an option, so a lone "-" is refused too.
    if (!a.empty() && a[0] == '-') return UsageError("validate", "unknown option '" + a + "'");
  }
  for (const std::string& a : args) {
    // Every file is validated even after one fails; the overall status is failure if any one of
    // them fails.
    if (ValidateOne(a) != kExitOk) status = kExitFailure;
  }
  return status;
}

// The subcommand is registered during static initialisation of this translation unit; the flag
// only holds the result of RegisterSubcommand.
const bool registered = RegisterSubcommand(
    {"validate", "check a project file's structure",
     [] {
       // The help text is built only when the lambda is called, not at registration.
       return std::string(
           "usage: druxtool validate FILE.drux...\n\n"
           "Reads each file as the player does. A sound file gives one summary line (operators,\n"
           "main operator, script sizes) followed by any warnings, and exit status 0. A file the\n"
           "player would reject gives every problem found with its byte offset, and exit status\n"
           "1. Warnings (an unknown class, an unterminated name, a track that writes nothing)\n"
           "do not stop the file from loading; nor do inputs that form a cycle and a main\n"
           "operator that draws nothing (a bitmap or a mesh), also warnings. A script that\n"
           "does not compile is an error, with the script and line, and exit status 1.\n"
           "Calls in the scripts that a sandboxed run\n"
           "refuses (os.execute, io.open for writing, debug.*, ...) are warnings too, with the\n"
           "script and its line; druxplay --trust-scripts lets them run.\n");
     },
     RunValidate});

}  // namespace

}  // namespace drux::tool
