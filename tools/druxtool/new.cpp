// new - `druxtool new DIR`: a starter presentation to begin from.
//
// Writes DIR/presentation.json and the scripts beside it (the files of tools/druxtool/starter,
// built in): a lit object turning on a running time channel, a 3D title and a touch menu that
// answers a tap. It packs and plays as it is. Nothing that exists is overwritten.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "describe.h"
#include "embedded_files.h"
#include "subcommand.h"

namespace drux::tool {

namespace {

constexpr char kName[] = "new";
namespace fs = std::filesystem;

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError(kName, "no folder given");
  if (args.size() > 1) return UsageError(kName, "one folder at a time");
  if (!args[0].empty() && args[0][0] == '-')
    return UsageError(kName, "unknown option '" + args[0] + "'");
  const fs::path dir = args[0];
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
    return Fail(kName, "'" + dir.string() + "' is a file, not a folder; give a new folder");
  // Every file is checked before any is written: a starter is written whole or not at all.
  for (const KEmbeddedFile& f : StarterFiles()) {
    const fs::path target = dir / f.path;
    if (fs::exists(target, ec))
      return Fail(kName, "'" + target.string() +
                             "' exists; nothing was written (give a new or an empty folder)");
  }
  for (const KEmbeddedFile& f : StarterFiles()) {
    const fs::path target = dir / f.path;
    fs::create_directories(target.parent_path(), ec);
    if (ec)
      return Fail(kName, "cannot make '" + target.parent_path().string() + "': " + ec.message());
    std::ofstream out(target, std::ios::binary);
    if (!out || !out.write(f.bytes, static_cast<std::streamsize>(f.size)).flush())
      return Fail(kName, "cannot write '" + target.string() + "': " + SystemReason());
  }
  const std::string json = (dir / "presentation.json").string();
  const std::string drux = (dir / "presentation.drux").string();
  std::printf("druxtool new: wrote %s and %s\n", json.c_str(),
              (dir / "presentation").string().c_str());
  std::printf("  pack it:  druxtool pack %s\n", json.c_str());
  std::printf("  play it:  druxplay -d %s --log\n", drux.c_str());
  std::printf("  edit it while it plays: druxtool pack --watch %s & druxplay -d %s --watch\n",
              json.c_str(), drux.c_str());
  return kExitOk;
}

const bool registered = RegisterSubcommand(
    {kName, "write a starter presentation into a new folder",
     [] {
       return std::string(
           "usage: druxtool new DIR\n\n"
           "Writes a starter presentation into DIR (made when missing): presentation.json and\n"
           "its start-up script presentation/start.lua. It shows a lit ring that turns on a\n"
           "running time channel, a 3D title and a touch menu whose rows colour the ring when\n"
           "tapped; pack it with `druxtool pack DIR/presentation.json` and play the .drux\n"
           "beside it. An existing file is never overwritten: the command then writes nothing\n"
           "and exits with status 1.\n");
     },
     Run});

}  // namespace

}  // namespace drux::tool
