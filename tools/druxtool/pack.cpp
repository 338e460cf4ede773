// pack - `druxtool pack FILE.json -o FILE.drux`: builds a project file from its JSON form.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "describe.h"
#include "embed_converter.h"
#include "engine/files.h"
#include "project_json.h"
#include "subcommand.h"

namespace drux::tool {

namespace {

namespace fs = std::filesystem;

int RunPack(const std::vector<std::string>& args) {
  std::string input, output;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o") {
      if (i + 1 >= args.size()) return UsageError("pack", "-o needs a value");
      output = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("pack", "unknown option '" + a + "'");
    } else if (input.empty()) {
      input = a;
    } else {
      return UsageError("pack", "only one JSON file at a time");
    }
  }
  if (input.empty()) return UsageError("pack", "no JSON file given");
  if (output.empty()) output = fs::path(input).replace_extension(".drux").string();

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

std::string Usage() {
  std::ostringstream s;
  s << "usage: druxtool pack FILE.json [-o FILE.drux]\n\n"
       "Builds a project file from its JSON form (the output of `druxtool dump`; see\n"
       "docs/project-format.md). Parameters not given take the class default; inputs and main\n"
       "name operators by name or index; embedded files and script files are read relative to\n"
       "the JSON file. Without -o the output is FILE.drux beside the JSON file.\n\n"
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
