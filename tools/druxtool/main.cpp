// druxtool - the authoring companion: inspect, build and check ".drux" projects.
//
// `druxtool COMMAND [ARGS]`; the commands come from the subcommand table (subcommand.h).
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "operators/register_all.h"
#include "subcommand.h"

namespace drux::tool {

namespace {
// A function-local static exists before its first use, so registrations from other files' static
// initializers find it ready whatever order those files initialize in.
std::vector<Subcommand>& Table() {
  static std::vector<Subcommand> table;
  return table;
}

void PrintOverallHelp() {
  // The table is copied before sorting, so registration order is left unchanged.
  std::vector<Subcommand> sorted = Table();
  std::sort(sorted.begin(), sorted.end(),
            [](const Subcommand& a, const Subcommand& b) { return a.name < b.name; });
  std::printf("usage: druxtool COMMAND [ARGS]\n\nCommands:\n");
  for (const Subcommand& c : sorted) std::printf("  %-10s %s\n", c.name.c_str(), c.summary.c_str());
  std::printf("\n`druxtool COMMAND --help` describes one command.\n");
}
}  // namespace

// Returns true only so the call can initialize a namespace-scope bool.
bool RegisterSubcommand(Subcommand command) {
  Table().push_back(std::move(command));
  return true;
}

const std::vector<Subcommand>& Subcommands() {
  return Table();
}

int Fail(const std::string& command, const std::string& message) {
  std::cerr << "druxtool " << command << ": " << message << "\n";
  return kExitFailure;
}

int UsageError(const std::string& command, const std::string& message) {
  std::cerr << "druxtool " << command << ": " << message << " (see `druxtool " << command
            << " --help`)\n";
  return kExitUsage;
}

// Help is recognized anywhere in a command's arguments, not only first.
bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; });
}

}  // namespace drux::tool

int main(int argc, char** argv) {
  using namespace drux::tool;
  std::vector<std::string> args(argv + 1, argv + argc);
  // With no arguments the help goes to standard output, but the exit status still reports a usage
  // error.
  if (args.empty()) {
    PrintOverallHelp();
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintOverallHelp();
    return kExitOk;
  }
  for (const Subcommand& c : Subcommands()) {
    if (c.name != args[0]) continue;
    // The command's own name is dropped, so run receives only that command's arguments.
    args.erase(args.begin());
    if (WantsHelp(args)) {
      std::printf("%s", c.usage().c_str());
      return kExitOk;
    }
    // Operators are registered only after the help check, so printing a usage does not depend on
    // them.
    drux::RegisterAllOperators();
    return c.run(args);
  }
  // No registered name matched the first argument.
  std::cerr << "druxtool: unknown command '" << args[0] << "' (see `druxtool --help`)\n";
  return kExitUsage;
}
