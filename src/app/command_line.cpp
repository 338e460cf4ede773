// command_line - see command_line.h.
#include "app/command_line.h"

#include <tclap/CmdLine.h>

#include "engine/files.h"

namespace drux {

bool ParseCommandLine(const std::vector<std::string>& args, const KCommandLine& defaults,
                      KCommandLine& out, std::string* error) {
  try {
    TCLAP::CmdLine cmd("genau so wirds gemacht.\n", ' ', "1.0", false);
    cmd.setExceptionHandling(false);
    TCLAP::ValueArg<std::string> demofile("d", "demofile", "wurst", false, defaults.projectPath,
                                          "demofile.ssy", cmd);
    TCLAP::ValueArg<unsigned> width("w", "width", "", false, defaults.width, "Width in pixel.",
                                    cmd);
    TCLAP::ValueArg<unsigned> height("h", "height", "", false, defaults.height, "Height in pixel.",
                                     cmd);
    TCLAP::ValueArg<unsigned> posx("x", "posx", "", false, defaults.posX,
                                   "X screen position in pixel.", cmd);
    TCLAP::ValueArg<unsigned> posy("y", "posy", "", false, defaults.posY,
                                   "Y screen position in pixel.", cmd);
    TCLAP::ValueArg<unsigned> port("p", "port", "", false, defaults.port, "solid port.", cmd);
    TCLAP::SwitchArg fullscreen("f", "fullscreen", "Start fullscreen.", cmd, false);

    TCLAP::SwitchArg offscreen("", "offscreen", "Render into a frame buffer with no window.", cmd,
                               false);
    TCLAP::ValueArg<unsigned> frames("", "frames", "Stop after this many frames.", false, 0,
                                     "count", cmd);
    TCLAP::ValueArg<double> fixedFps("", "fixed-fps", "Player time = frame number / F.", false, 0,
                                     "F", cmd);
    TCLAP::ValueArg<std::string> screenshot("", "screenshot",
                                            "Write each frame as PNG; %05d takes the frame number.",
                                            false, "", "PATTERN", cmd);
    TCLAP::SwitchArg log("", "log", "Diagnostics to standard error.", cmd, false);
    TCLAP::SwitchArg profile("", "profile", "Per-class execution counts and times at exit.", cmd,
                             false);
    TCLAP::SwitchArg noVsync("", "no-vsync", "Do not wait for the vertical retrace.", cmd, false);

    std::vector<std::string> argv = args;
    if (argv.empty()) argv.push_back("druxplay");
    cmd.parse(argv);

    out = defaults;
    out.projectPath = demofile.getValue();
    out.width = width.getValue();
    out.height = height.getValue();
    out.posX = posx.getValue();
    out.posY = posy.getValue();
    out.port = port.getValue();
    out.fullscreen = fullscreen.getValue();
    out.offscreen = offscreen.getValue();
    out.frames = frames.getValue();
    out.fixedFps = fixedFps.getValue();
    out.screenshotPattern = screenshot.getValue();
    out.log = log.getValue();
    out.profile = profile.getValue();
    out.noVsync = noVsync.getValue();
  } catch (const TCLAP::ArgException& e) {
    if (error) *error = e.error() + (e.argId().empty() ? "" : " (" + e.argId() + ")");
    return false;
  }
  if (out.port > 65535) {
    if (error) *error = "port " + std::to_string(out.port) + " is above 65535";
    return false;
  }
  if (out.fixedFps < 0) {
    if (error) *error = "--fixed-fps must not be negative";
    return false;
  }
  return true;
}

std::string DiscoverProject() {
  std::vector<std::string> found;
  if (ListFiles(CurrentDirectory() + "/*.drux", found) > 0) return found.front();
  return "demo.drux";
}

}  // namespace drux
