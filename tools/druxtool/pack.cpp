// pack - `druxtool pack FILE.json -o FILE.drux`: builds a project file from its JSON form.
// With --watch it stays, repacking on every save of the JSON, so a player started with --watch
// on the output follows the edits; a version that does not pack leaves the output as it was.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "describe.h"
#include "embed_converter.h"
#include "engine/files.h"
#include "platform/file_watch.h"
#include "project_checks.h"
#include "project_json.h"
#include "subcommand.h"

namespace drux::tool {

namespace {

namespace fs = std::filesystem;

// What pack checks before anything is written: scripts that do not compile stop it (each
// printed as one line) unless --allow-script-errors makes them warnings (a stored project with a
// broken script, dumped and packed again); cycles, a main that draws nothing, channels and
// tracks that do nothing are warnings.
bool ProjectPassesChecks(const std::string& input, const ProjectData& project,
                         bool allowScriptErrors) {
  bool ok = true;
  for (const KProjectFinding& f : CheckProject(project)) {
    if (f.error && !allowScriptErrors) {
      std::cerr << "druxtool pack: " << input << ": " << f.text << "; nothing was written\n";
      ok = false;
    } else {
      std::cerr << "druxtool pack: warning: " << input << ": " << f.text << "\n";
    }
  }
  return ok;
}

// The paths pack refuses before it reads anything: a folder as the source, and an output that
// would overwrite the source.
int CheckPackPaths(const std::string& input, const std::string& output) {
  std::error_code ec;
  if (fs::is_directory(input, ec))
    return Fail("pack", "'" + input + "' is a directory; give its JSON file (druxtool pack " +
                            (fs::path(input) / "presentation.json").string() + ")");
  if (SameFile(input, output)) return Fail("pack", OutputIsInput(output, "give -o FILE.drux"));
  return kExitOk;
}

int PackOnce(const std::string& input, const std::string& output, bool allowScriptErrors) {
  if (const int refused = CheckPackPaths(input, output); refused != kExitOk) return refused;
  std::ifstream in(input, std::ios::binary);
  if (!in) return Fail("pack", "cannot open '" + input + "': " + SystemReason());
  Json json;
  try {
    json = Json::parse(in, nullptr, true, /*ignore_comments=*/true);
  } catch (const nlohmann::json::parse_error& e) {
    return Fail("pack", input + ": not valid JSON: " + e.what());
  }

  ProjectData project;
  std::vector<std::string> warnings;
  std::string error;
  if (!JsonToProject(json, fs::path(input).parent_path().string(), project, warnings, error)) {
    return Fail("pack", input + ": " + error);
  }
  for (const std::string& w : warnings) std::cerr << "druxtool pack: warning: " << w << "\n";
  if (!ProjectPassesChecks(input, project, allowScriptErrors)) return kExitFailure;
  if (ExtensionOf(output) != ".drux") {
    std::cerr << "druxtool pack: warning: the player loads only files ending in .drux\n";
  }

  const std::vector<uint8_t> bytes = WriteProject(project);
  // Written beside the target and renamed, so a failed pack never leaves half a project.
  const std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return Fail("pack", "cannot write '" + output + "': " + SystemReason());
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::error_code ec;
      fs::remove(temporary, ec);
      return Fail("pack", "cannot write '" + output + "': " + SystemReason());
    }
  }
  std::error_code ec;
  fs::rename(temporary, output, ec);
  if (ec) return Fail("pack", "cannot write '" + output + "': " + ec.message());
  return kExitOk;
}

// Packs, then again after every save of the input, until the process is stopped.
[[noreturn]] void Watch(const std::string& input, const std::string& output,
                        bool allowScriptErrors) {
  KFileWatch watch(input);
  for (;;) {
    if (PackOnce(input, output, allowScriptErrors) == kExitOk) {
      std::cerr << "druxtool pack: packed " << input << " -> " << output << std::endl;
    }
    std::cerr << "druxtool pack: watching " << input << std::endl;
    watch.Wait(-1);
  }
}

int RunPack(const std::vector<std::string>& args) {
  std::string input, output;
  bool watch = false, allowScriptErrors = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o") {
      if (i + 1 >= args.size()) return UsageError("pack", "-o needs a value");
      if (!output.empty()) return UsageError("pack", "only one output file");
      output = args[++i];
    } else if (a == "--watch") {
      watch = true;
    } else if (a == "--allow-script-errors") {
      allowScriptErrors = true;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("pack", "unknown option '" + a + "'");
    } else if (input.empty()) {
      input = a;
    } else if (output.empty() && ExtensionOf(a) == ".drux") {
      output = a;  // `pack IN.json OUT.drux`, the form the watch example uses
    } else {
      return UsageError("pack", "only one JSON file at a time");
    }
  }
  if (input.empty()) return UsageError("pack", "no JSON file given");
  if (output.empty()) output = fs::path(input).replace_extension(".drux").string();
  if (const int refused = CheckPackPaths(input, output); refused != kExitOk) return refused;
  if (watch) Watch(input, output, allowScriptErrors);
  return PackOnce(input, output, allowScriptErrors);
}

std::string Usage() {
  std::ostringstream s;
  s << "usage: druxtool pack [--watch] [--allow-script-errors] FILE.json [[-o] FILE.drux]\n\n"
       "Builds a project file from its JSON form (the output of `druxtool dump`; see\n"
       "docs/project-format.md). Parameters not given take the class default; inputs and main\n"
       "name operators by name or index; embedded files and script files are read relative to\n"
       "the JSON file. Without an output name the output is FILE.drux beside the JSON file.\n"
       "--watch packs again on every save of the JSON (not of the files it names) until\n"
       "stopped; `druxplay --watch` on the output then follows the edits.\n\n"
       "Before writing, every script is compiled: one that does not compile stops the pack\n"
       "(exit status 1) with the script and line; --allow-script-errors packs it as it is,\n"
       "with a warning (a stored project dumped and packed again). Inputs that form a cycle, a "
       "missing main\n"
       "operator or one that draws nothing, time channels outside 0..1024 and tracks that\n"
       "cannot write their parameter are warnings. A \"channels\" block turns into script text\n"
       "that runs time channels (docs/project-format.md). The output is never the input.\n"
       "Texts (strings, scripts, UTF-8 text files) become the project's Windows-1252; a\n"
       "character it lacks is an error naming the operator ({\"hex\": ...} gives raw bytes).\n\n"
       "Embed converters (\"convert\" of an embedded file):\n";
  if (EmbedConverters().empty()) s << "  (none registered)\n";
  for (const EmbedConverterEntry& c : EmbedConverters()) {
    s << "  " << c.name << "  " << c.summary << "\n";
    std::string options;
    for (const std::string& o : c.options) options += (options.empty() ? "" : ", ") + o;
    s << "      options: " << (options.empty() ? "none" : options) << "\n";
  }
  return s.str();
}

const bool registered =
    RegisterSubcommand({"pack", "build a project file from JSON", Usage, RunPack});

}  // namespace

}  // namespace drux::tool
