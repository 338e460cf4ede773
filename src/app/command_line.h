// command_line - druxplay's command line: the seven standard options and our extensions.
//
// Parsed with TCLAP, built with the player's message, blank delimiter and version "1.0" and
// without TCLAP's automatic help and version options: "-h" is the height and "--help" is an
// unknown option. The seven standard options keep their letters, names, type labels and texts,
// because launch scripts and kiosk setups pass them as they are.
// Numbers are taken as text and checked here, because TCLAP's unsigned reader wraps "-5"
// round to 4294967291: sizes and frame counts must be positive, the port 0..65535, and window
// positions may be negative (a window left of or above the primary screen).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/frame_path.h"

namespace drux {

struct KCommandLine {
  std::string projectPath;  // -d/--demofile; the discovered project (or "demo.drux") by default
  uint32_t width = 1280;
  uint32_t height = 720;
  int32_t posX = 0;
  int32_t posY = 0;
  uint32_t port = 4050;
  bool fullscreen = false;

  // Extensions.
  bool offscreen = false;
  uint32_t frames = 0;  // 0: until closed
  double fixedFps = 0;  // 0: measured clock
  std::string screenshotPattern;
  bool log = false;
  bool profile = false;
  std::string profileJsonPath;  // --profile-json: the profile as JSON, written at exit
  bool hud = false;             // fps, 95th percentile and the costliest operators on the picture
  bool noVsync = false;
  bool gles = false;  // draw through an OpenGL ES 3 context (also DRUX_GLES=1)
  bool watch = false;      // reload the project when its file changes
  std::string recordPath;  // encode the shown frames (and music) into this video file
  int threads = 0;  // work pool threads for bitmap and mesh operators; 0: DRUX_THREADS or all
  bool trustScripts = false;  // the project's scripts get the full standard libraries
  std::string eventsPath;     // timed input replayed frame by frame (implies the fixed step)

  // Unattended operation.
  double reconnectSeconds = 0;  // 0: one connect at start; else retry this often while away
  std::string logFilePath;      // diagnostics and reports, timestamped, appended here
  bool check = false;           // load and check the project without a window, then exit
  bool hideCursor = false;
  int display = -1;  // -1: the first display, where the windowing system puts the window
  // Preview comfort.
  double maxFps = 0;            // 0: as fast as frames come (or the vertical retrace)
  KFrameList screenshotFrames;  // empty: every frame gets a screenshot
};

// Parses argv (argv[0] is the program) with `defaults.projectPath` as the demofile default.
// On a rejected command line returns false with one line in *error that names the option and
// the value (or TCLAP's message for an unknown option).
bool ParseCommandLine(const std::vector<std::string>& args, const KCommandLine& defaults,
                      KCommandLine& out, std::string* error);

// Every option with its value and a few words, one a line, for the text after an error. The
// README carries the same lines.
std::string CommandLineUsage();

// Project discovery: the first "*.drux" entry that ListFiles finds in the current directory,
// or "demo.drux".
std::string DiscoverProject();

}  // namespace drux
