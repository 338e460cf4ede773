// subcommand - the table of druxtool's subcommands.
//
// Each subcommand lives in its own file and adds itself with a static registrar:
//   static const bool registered = RegisterSubcommand({"dump", "summary", DumpUsage, RunDump});
// so a new subcommand is a new file and nothing else changes.
#pragma once

#include <string>
#include <vector>

namespace drux::tool {

struct Subcommand {
  std::string name;
  std::string summary;     // one line for the overall help
  std::string (*usage)();  // the text of `druxtool NAME --help`, built when asked for
  int (*run)(const std::vector<std::string>& args);  // arguments after the name; exit status
};

bool RegisterSubcommand(Subcommand command);
const std::vector<Subcommand>& Subcommands();

// Exit statuses shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the work could not be done (bad file, bad project)
inline constexpr int kExitUsage = 2;    // the command line was wrong

// Prints "druxtool NAME: MESSAGE" on standard error and returns kExitFailure.
int Fail(const std::string& command, const std::string& message);
// The same with kExitUsage and a pointer to --help.
int UsageError(const std::string& command, const std::string& message);
// True when the arguments ask for help.
bool WantsHelp(const std::vector<std::string>& args);

}  // namespace drux::tool
