// kiosk - helpers for the tests of unattended operation: druxplay run to its end with its
// standard error kept, small projects packed from JSON, and lines that must carry a timestamp.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "common/refusing_port.h"

namespace drux::test {

using namespace std::chrono_literals;

struct KPlayResult {
  int status = -1;  // -1: did not end in time
  std::string err;
};

// druxplay in `cwd` until it ends. `env` goes before the program as env(1) takes it ("-u NAME",
// "NAME=value"). Unless the arguments name a port, the player gets one where nobody listens.
inline KPlayResult Play(const fs::path& cwd, std::vector<std::string> args,
                        std::vector<std::string> env = {}) {
  bool namesPort = false;
  for (const std::string& a : args) namesPort = namesPort || a == "-p" || a == "--port";
  if (!namesPort) {
    args.push_back("-p");
    args.push_back(std::to_string(RefusingPort()));
  }
  env.push_back(DRUXPLAY);
  env.insert(env.end(), args.begin(), args.end());
  KChild child("/usr/bin/env", env, cwd);
  KPlayResult result;
  if (const std::optional<int> status = child.Wait(120s)) result.status = *status;
  result.err = child.log();
  return result;
}

// The tables every project's state pass reads, then `startup`, as project script 2.
inline std::string ProjectScripts(const std::string& startup, const std::string& frame = "") {
  return R"("scripts": [")" + frame +
         R"(", "g_time_current, g_time_target, g_time_speed = {}, {}, {}\ng_time_update_current, g_time_update_target, g_time_update_speed = {}, {}, {}\nfunction ResetTimeUpadtedFlags() end\nfunction add_msg(m) end\nmusic = {}\nfor i = 1, 4 do music[i] = {cmd = 0, status = 0} end\n)" +
         startup + R"(", ""])";
}

// A scene cleared to `colour` seen by a camera, with `operators` (JSON objects, each followed by
// a comma) before them.
inline std::string CameraProject(const std::string& colour, const std::string& operators = "",
                                 const std::string& startup = "") {
  return R"({"operators": [)" + operators + R"(
      {"name": "scene", "class": "Scene"},
      {"name": "camera", "class": "Camera", "inputs": ["scene"],
       "params": {"Position": [0, -4, 0], "Color": ")" +
         colour + R"("}}], )" + ProjectScripts(startup) + R"(, "main": "camera"})";
}

// The lines of `text`.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "2025-03-01T14:05:09.123+01:00 " at the start of a log file's line.
inline bool Stamped(const std::string& line) {
  static const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d .*)");
  return std::regex_match(line, stamp);
}

// An X server of its own (Xvfb) for windowed runs: one screen of `screen` ("640x480x24").
class KXvfb {
 public:
  static bool Installed() { return fs::exists("/usr/bin/Xvfb"); }
  KXvfb(const fs::path& cwd, const std::string& screen)
      : server_("/usr/bin/Xvfb", {"-displayfd", "2", "-screen", "0", screen, "-nolisten", "tcp"},
                cwd) {
    auto number = server_.WaitForLine(
        [](const std::string& l) {
          return !l.empty() && l.find_first_not_of("0123456789") == std::string::npos;
        },
        20s);
    if (number) display_ = ":" + *number;
  }
  ~KXvfb() {
    server_.Signal(SIGTERM);
    server_.Wait(10s);
  }
  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }
  const std::string& log() const { return server_.log(); }
  // env(1) arguments that put a child on this server.
  std::vector<std::string> Env() const {
    return {"-u", "SDL_VIDEODRIVER", "-u", "WAYLAND_DISPLAY", "DISPLAY=" + display_};
  }

 private:
  KChild server_;
  std::string display_;
};

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace drux::test
