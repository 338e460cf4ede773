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
#include <fstream>
#include <optional>
#include <string>

#include "commands.h"
#include "server.h"
#include "services.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace drux;

constexpr char kUsage[] =
    "usage: druxmsg [-p PORT] [-s SCRIPT] [--sim-hwr] [--sim-phone]\n"
    "  -p, --port PORT     TCP port on 127.0.0.1 (default 4050; 0 picks a free port)\n"
    "  -s, --script FILE   read commands from FILE instead of standard input\n"
    "  --sim-hwr           simulate the handwriting service (address 0781)\n"
    "  --sim-phone         simulate the telephone service (address 711)\n"
    "commands: send TEXT | expect SUBSTRING [MS] | wait MS | quit\n";

struct KOptions {
  int port = 4050;
  std::string script;
  bool simHwr = false;
  bool simPhone = false;
};

bool ParseOptions(int argc, char** argv, KOptions& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if ((a == "-p" || a == "--port") && hasValue) {
      char* end = nullptr;
      long p = std::strtol(argv[++i], &end, 10);
      if (!end || *end || p < 0 || p > 65535) return false;
      o.port = static_cast<int>(p);
    } else if ((a == "-s" || a == "--script") && hasValue) {
      o.script = argv[++i];
    } else if (a == "--sim-hwr") {
      o.simHwr = true;
    } else if (a == "--sim-phone") {
      o.simPhone = true;
    } else {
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
  KMessageServer server(stdout);
  if (!server.Listen(opt.port)) {
    std::fprintf(stderr, "druxmsg: cannot listen on 127.0.0.1:%d: %s\n", opt.port,
                 std::strerror(errno));
    return 2;
  }
  if (opt.simHwr) server.AddService(MakeHandwritingService());
  if (opt.simPhone) server.AddService(MakePhoneService());
  std::printf("druxmsg: listening on 127.0.0.1:%d\n", server.Port());
  std::fflush(stdout);

  KInput input;
  if (!opt.script.empty()) {
    std::ifstream file(opt.script);
    if (!file) {
      std::fprintf(stderr, "druxmsg: cannot read script '%s'\n", opt.script.c_str());
      return 2;
    }
    for (std::string line; std::getline(file, line);) input.lines.push_back(line);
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
      if (!error.empty()) std::fprintf(stderr, "druxmsg: %s\n", error.c_str());
      if (!c) continue;
      switch (c->kind) {
        case KCommand::Kind::kSend:
          server.SendOwn(c->text);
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
  KOptions opt;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!ParseOptions(argc, argv, opt)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return Run(opt);
}
