// druxmsg - a small message server for drux's local TCP protocol, for demos and tests.
//
// Listens on 127.0.0.1 only, routes messages between clients by DEST, logs every message in
// and out on standard output, runs commands (commands.h) from standard input or a script
// file, and optionally simulates the handwriting and telephone services (services.h).
// One thread: everything waits in one poll over the listener, the clients and the input.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "commands.h"
#include "server.h"
#include "services.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace drux;

// Exit statuses: 0 after quit or the end of input, 1 when an expect times out, 2 for a bad
// command line, a bad command, an unreadable script or a port that cannot be had.
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: druxmsg [-p PORT] [-s SCRIPT] [--sim-hwr] [--sim-phone]\n"
    "  -p, --port PORT     TCP port on 127.0.0.1 (default 4050; 0 picks a free port)\n"
    "  -s, --script FILE   read commands from FILE instead of standard input\n"
    "  --sim-hwr           simulate the handwriting service (address 0781)\n"
    "  --sim-phone         simulate the telephone service (address 711)\n"
    "  -h, --help          this text\n"
    "commands, one a line: send TEXT | expect SUBSTRING [MS] | wait MS | raw BYTES | quit\n"
    "  raw writes BYTES unframed to every client (\\xNN a byte in hex, \\\\ a backslash)\n"
    "Without quit, druxmsg keeps serving after the last command until it is stopped.\n"
    "Exit status: 0 after quit, 1 when an expect times out, 2 for a bad option, a bad command\n"
    "or a port that cannot be had.\n";

struct KOptions {
  int port = 4050;
  std::string script;
  bool simHwr = false;
  bool simPhone = false;
};

// False with a one-line reason for a bad option or value.
bool ParseOptions(int argc, char** argv, KOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool takesValue = a == "-p" || a == "--port" || a == "-s" || a == "--script";
    if (takesValue && i + 1 >= argc) {
      error = a + " needs a value";
      return false;
    }
    if (a == "-p" || a == "--port") {
      const std::string value = argv[++i];
      char* end = nullptr;
      errno = 0;
      const long p = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || p < 0 || p > 65535) {
        error = a + " must be a port number from 0 to 65535, not '" + value + "'";
        return false;
      }
      o.port = static_cast<int>(p);
    } else if (a == "-s" || a == "--script") {
      o.script = argv[++i];
    } else if (a == "--sim-hwr") {
      o.simHwr = true;
    } else if (a == "--sim-phone") {
      o.simPhone = true;
    } else {
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

// Lines waiting to run, fed from the script file at once or from standard input as it comes.
struct KInput {
  std::deque<std::string> lines;
  std::string partial;
  bool fromStdin = true;
  bool ended = false;

  void Read() {
    char buf[4096];
    ssize_t n = ::read(kStandardInputHandle, buf, sizeof buf);
    if (n <= 0) {
      ended = true;
      if (!partial.empty()) lines.push_back(std::move(partial));
      partial.clear();
      return;
    }
    partial.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = partial.find('\n')) != std::string::npos;) {
      lines.push_back(partial.substr(0, nl));
      partial.erase(0, nl + 1);
    }
  }
};

int Run(const KOptions& opt) {
  // A script file is checked whole before anything listens: a typo is reported with its line
  // instead of surfacing halfway through a demo.
  std::deque<std::string> scriptLines;
  if (!opt.script.empty()) {
    // A folder opens as a stream that reads nothing: it would pass as an empty script and the
    // server would serve forever.
    std::error_code ec;
    if (std::filesystem::is_directory(opt.script, ec)) {
      std::fprintf(stderr,
                   "druxmsg: cannot read script '%s': it is a directory; give a file of commands\n",
                   opt.script.c_str());
      return kExitUsage;
    }
    std::ifstream file(opt.script);
    if (!file) {
      std::fprintf(stderr, "druxmsg: cannot read script '%s': %s\n", opt.script.c_str(),
                   std::strerror(errno));
      return kExitUsage;
    }
    int number = 0;
    for (std::string line; std::getline(file, line);) {
      ++number;
      std::string error;
      ParseCommand(line, error);
      if (!error.empty()) {
        std::fprintf(stderr, "druxmsg: %s:%d: %s\n", opt.script.c_str(), number, error.c_str());
        return kExitUsage;
      }
      scriptLines.push_back(line);
    }
  }
  KMessageServer server(stdout);
  if (!server.Listen(opt.port)) {
    std::fprintf(stderr, "druxmsg: cannot listen on 127.0.0.1:%d: %s\n", opt.port,
                 std::strerror(errno));
    return kExitUsage;
  }
  if (opt.simHwr) server.AddService(MakeHandwritingService());
  if (opt.simPhone) server.AddService(MakePhoneService());
  std::printf("druxmsg: listening on 127.0.0.1:%d\n", server.Port());
  std::fflush(stdout);

  KInput input;
  if (!opt.script.empty()) {
    input.lines = std::move(scriptLines);
    input.fromStdin = false;
    input.ended = true;
  }

  // The command that is waiting: a wait or an expect, until its deadline.
  std::optional<KCommand> active;
  Clock::time_point deadline;
  size_t inboxCursor = 0;
  for (;;) {
    for (;;) {
      if (active && active->kind == KCommand::Kind::kExpect) {
        const auto& inbox = server.Inbox();
        auto hit = std::find_if(inbox.begin() + inboxCursor, inbox.end(),
                                [&](auto& m) { return m.find(active->text) != std::string::npos; });
        if (hit != inbox.end()) {
          inboxCursor = hit - inbox.begin() + 1;
          server.Log("EXPECT", "matched: " + active->text);
          active.reset();
        } else if (Clock::now() >= deadline) {
          server.Log("EXPECT", "timed out: " + active->text);
          std::fprintf(stderr, "druxmsg: expect timed out: %s\n", active->text.c_str());
          return 1;
        }
      } else if (active && Clock::now() >= deadline) {
        active.reset();
      }
      if (active || input.lines.empty()) break;
      std::string line = std::move(input.lines.front());
      input.lines.pop_front();
      std::string error;
      std::optional<KCommand> c = ParseCommand(line, error);
      if (!error.empty()) {
        // A command that cannot run would leave the session in a state nobody asked for.
        std::fprintf(stderr, "druxmsg: standard input: %s\n", error.c_str());
        return kExitUsage;
      }
      if (!c) continue;
      switch (c->kind) {
        case KCommand::Kind::kSend:
          server.SendOwn(c->text);
          break;
        case KCommand::Kind::kRaw:
          server.SendRaw(c->text);
          break;
        case KCommand::Kind::kQuit:
          server.Log("QUIT", "");
          return 0;
        default:
          active = c;
          deadline = Clock::now() + std::chrono::milliseconds(c->ms);
          break;
      }
    }
    int timeout = -1;
    if (active) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
    }
    bool watchInput = input.fromStdin && !input.ended;
    if (server.Serve(timeout, watchInput)) input.Read();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  KOptions opt;
  std::string error;
  if (!ParseOptions(argc, argv, opt, error)) {
    std::fprintf(stderr, "druxmsg: %s (see druxmsg --help)\n", error.c_str());
    return kExitUsage;
  }
  return Run(opt);
}
