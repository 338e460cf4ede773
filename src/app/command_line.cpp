// command_line - see command_line.h.
#include "app/command_line.h"

#include <tclap/CmdLine.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "engine/files.h"

namespace drux {

namespace {

// One line per option for the usage text, in the order the parser adds them.
struct KUsageLine {
  // The flag text with its value label; CommandLineUsage pads it to at least 24 columns so the
  // meanings line up.
  const char* option;
  const char* meaning;
};

// The usage text is built only from this table, not from the TCLAP arguments below, so an option
// added to the parser must also be added here by hand, in the same order.
constexpr KUsageLine kUsageLines[] = {
    {"-d, --demofile FILE", "project to play (default: the first *.drux here, else demo.drux)"},
    {"-w, --width N", "window width in pixels, 1 or more (default 1280)"},
    {"-h, --height N", "window height in pixels, 1 or more (default 720)"},
    {"-x, --posx N", "window x position in pixels, may be negative (default 0)"},
    {"-y, --posy N", "window y position in pixels, may be negative (default 0)"},
    {"-p, --port N", "message-server port on 127.0.0.1, 0..65535 (default 4050)"},
    {"-f, --fullscreen", "start fullscreen"},
    {"--offscreen", "render into a frame buffer with no window"},
    {"--frames N", "stop after N frames, 1 or more (default: until closed)"},
    {"--fixed-fps F", "player time = frame number / F, F > 0 (default: the measured clock)"},
    {"--screenshot PATTERN", "write each frame as PNG; %05d takes the frame number"},
    {"--log", "diagnostics to standard error (also DRUX_LOG=1)"},
    {"--profile", "per-operator CPU and GPU times and frame times at exit"},
    {"--profile-json FILE", "write the same profile as JSON to FILE at exit"},
    {"--hud", "show fps, the 95th percentile and the three costliest operators"},
    {"--no-vsync", "do not wait for the vertical retrace"},
    {"--gles", "draw through OpenGL ES 3 as on embedded boards (also DRUX_GLES=1)"},
    {"--watch", "reload the project whenever its file is saved"},
    {"--record FILE", "encode the frames and music into a video (.mp4, .mkv, .avi)"},
    {"--threads N",
     "threads for bitmap and mesh operators, 1 to 256; 1 runs them on the main thread"},
    {"--trust-scripts", "give the project's scripts the full standard libraries (no sandbox)"},
    {"--reconnect SECONDS", "while not connected, try the message server again this often"},
    {"--log-file PATH", "append diagnostics with timestamps to PATH (10 MiB, then PATH.1)"},
    {"--check", "load the project and its media without a window; exit 0 if it would play"},
    {"--hide-cursor", "hide the mouse pointer over the window"},
    {"--display N", "open on display N (0 is the first); with -f, fullscreen there"},
    {"--max-fps F", "at most F frames per second, F > 0 (for previews and --watch)"},
    {"--screenshot-frames LIST", "only these frames get a screenshot: 0,30,90 or 0-300/30"},
    {"--events FILE", "replay timed taps, drags, messages and Escape (implies --fixed-fps 30)"},
};

// A whole decimal integer, nothing before or after it.
bool ParseInteger(const std::string& text, int64_t& value) {
  // from_chars takes a leading '-' but not '+' or blanks, so " 5" and "+5" fail while "-5" parses
  // and is left to the range check.
  const char* end = text.data() + text.size();
  // A value beyond int64_t gives result_out_of_range, so ec alone turns away overlong digit
  // strings.
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Comparing ptr with end turns away trailing text: "12px" stops at 'p' and fails.
  return ec == std::errc() && ptr == end && !text.empty();
}

// One integer option's rule: its name and text for the message, and an inclusive range [low,
// high].
struct KIntegerCheck {
  const char* option;
  const std::string* text;
  int64_t low, high;
  const char* wanted;  // the words after "must be"
};

bool CheckInteger(const KIntegerCheck& c, int64_t& value, std::string* error) {
  // Both bounds are inclusive: "--width 0" fails against low 1 and yields "--width must be a
  // positive number of pixels, not '0'".
  if (ParseInteger(*c.text, value) && value >= c.low && value <= c.high) return true;
  // The message is written only when the caller passed somewhere to put it; the result is false
  // either way.
  if (error) *error = std::string(c.option) + " must be " + c.wanted + ", not '" + *c.text + "'";
  return false;
}

// A finite decimal number in (0, high], nothing before or after it.
bool CheckPositiveReal(const char* option, const std::string& text, double high, const char* wanted,
                       double& value, std::string* error) {
  char* end = nullptr;
  // strtod would skip leading whitespace itself, so a blank first character is checked here to
  // turn away " 30" as the integer reader does.
  const bool blankFirst = !text.empty() && std::isspace(static_cast<unsigned char>(text[0]));
  // Empty or blank-led text leaves value at 0, which then fails the "> 0" test below without
  // calling strtod.
  value = text.empty() || blankFirst ? 0 : std::strtod(text.c_str(), &end);
  // strtod also reads "inf" and "nan"; isfinite turns these away, and end must reach the last
  // character so "30fps" fails.
  if (!text.empty() && !blankFirst && end == text.c_str() + text.size() && std::isfinite(value) &&
      value > 0 && value <= high)
    return true;
  if (error) *error = std::string(option) + " must be " + wanted + ", not '" + text + "'";
  return false;
}

// --max-fps, --screenshot-frames, and the options that make no sense together.
bool ReadPreviewOptions(const TCLAP::ValueArg<std::string>& maxFps,
                        const TCLAP::ValueArg<std::string>& shotFrames, KCommandLine& out,
                        std::string* error) {
  // Reset first because out was copied from defaults: a maxFps in defaults never survives, and an
  // unset --max-fps always means 0.
  out.maxFps = 0;
  if (maxFps.isSet() &&
      !CheckPositiveReal("--max-fps", maxFps.getValue(), HUGE_VAL,
                         "a positive number of frames per second", out.maxFps, error))
    return false;
  // Likewise the frame list starts empty, so without the option every frame gets a screenshot.
  out.screenshotFrames = KFrameList();
  if (shotFrames.isSet()) {
    // The list is parsed before the pattern is looked at, so a malformed list reports its own
    // error even when --screenshot is also missing.
    if (!out.screenshotFrames.Parse(shotFrames.getValue(), error)) return false;
    // Needs out.screenshotPattern, which ParseCommandLine must have read before calling this.
    if (out.screenshotPattern.empty()) {
      if (error) *error = "--screenshot-frames needs --screenshot PATTERN to name the images";
      return false;
    }
  }
  // Needs out.fullscreen and out.offscreen to be read already; either alone is accepted.
  if (out.fullscreen && out.offscreen) {
    if (error)
      *error = "--fullscreen and --offscreen exclude each other: an offscreen run has no screen";
    return false;
  }
  return true;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, const KCommandLine& defaults,
                      KCommandLine& out, std::string* error) {
  std::string widthText, heightText, posxText, posyText, portText, framesText, fpsText, threadsText;
  bool framesSet = false, fpsSet = false, threadsSet = false;
  std::string reconnectText, displayText;
  bool reconnectSet = false, displaySet = false;
  // Fields not read from an option keep the defaults' values; fields read from options or reset
  // below do not.
  out = defaults;
  try {
    TCLAP::CmdLine cmd("genau so wirds gemacht.\n", ' ', "1.0", false);
    // With TCLAP's own handling off, a bad command line throws ArgException, caught below, instead
    // of printing and exiting the process.
    cmd.setExceptionHandling(false);
    TCLAP::ValueArg<std::string> demofile("d", "demofile", "wurst", false, defaults.projectPath,
                                          "demofile.ssy", cmd);
    // The numeric defaults go in as text, so an option that is not given passes through the same
    // CheckInteger as one that is.
    TCLAP::ValueArg<std::string> width("w", "width", "", false, std::to_string(defaults.width),
                                       "Width in pixel.", cmd);
    TCLAP::ValueArg<std::string> height("h", "height", "", false, std::to_string(defaults.height),
                                        "Height in pixel.", cmd);
    TCLAP::ValueArg<std::string> posx("x", "posx", "", false, std::to_string(defaults.posX),
                                      "X screen position in pixel.", cmd);
    TCLAP::ValueArg<std::string> posy("y", "posy", "", false, std::to_string(defaults.posY),
                                      "Y screen position in pixel.", cmd);
    TCLAP::ValueArg<std::string> port("p", "port", "", false, std::to_string(defaults.port),
                                      "solid port.", cmd);
    TCLAP::SwitchArg fullscreen("f", "fullscreen", "Start fullscreen.", cmd, false);

    TCLAP::SwitchArg offscreen("", "offscreen", "Render into a frame buffer with no window.", cmd,
                               false);
    // An empty default: whether the option was given is read from isSet, since "" would fail the
    // integer check.
    TCLAP::ValueArg<std::string> frames("", "frames", "Stop after this many frames.", false, "",
                                        "count", cmd);
    TCLAP::ValueArg<std::string> fixedFps("", "fixed-fps", "Player time = frame number / F.", false,
                                          "", "F", cmd);
    TCLAP::ValueArg<std::string> screenshot("", "screenshot",
                                            "Write each frame as PNG; %05d takes the frame number.",
                                            false, "", "PATTERN", cmd);
    TCLAP::SwitchArg log("", "log", "Diagnostics to standard error.", cmd, false);
    TCLAP::SwitchArg profile("", "profile", "Per-operator times and frame times at exit.", cmd,
                             false);
    TCLAP::ValueArg<std::string> profileJson("", "profile-json", "The profile as JSON.", false, "",
                                             "FILE", cmd);
    TCLAP::SwitchArg hud("", "hud", "Frame figures and costly operators over the picture.", cmd,
                         false);
    TCLAP::SwitchArg noVsync("", "no-vsync", "Do not wait for the vertical retrace.", cmd, false);
    TCLAP::SwitchArg gles("", "gles", "Draw through an OpenGL ES 3 context.", cmd, false);
    TCLAP::SwitchArg watch("", "watch", "Reload the project whenever its file is saved.", cmd,
                           false);
    TCLAP::ValueArg<std::string> record("", "record", "Encode the frames into a video file.", false,
                                        "", "FILE", cmd);
    TCLAP::ValueArg<std::string> threads("", "threads", "Threads for the bitmap operators.", false,
                                         "", "N", cmd);
    TCLAP::SwitchArg trustScripts(
        "", "trust-scripts", "Give the project's scripts the full standard libraries.", cmd, false);
    TCLAP::ValueArg<std::string> reconnect("", "reconnect", "Retry the message server.", false, "",
                                           "SECONDS", cmd);
    TCLAP::ValueArg<std::string> logFile("", "log-file", "Timestamped log file.", false, "", "PATH",
                                         cmd);
    TCLAP::SwitchArg check("", "check", "Check the project without a window.", cmd, false);
    TCLAP::SwitchArg hideCursor("", "hide-cursor", "Hide the mouse pointer.", cmd, false);
    TCLAP::ValueArg<std::string> display("", "display", "Display to open on.", false, "", "N", cmd);
    TCLAP::ValueArg<std::string> maxFps("", "max-fps", "At most F frames per second.", false, "",
                                        "F", cmd);
    TCLAP::ValueArg<std::string> shotFrames("", "screenshot-frames", "Frames to write.", false, "",
                                            "LIST", cmd);
    TCLAP::ValueArg<std::string> events("", "events", "Replay timed input from a file.", false, "",
                                        "FILE", cmd);

    std::vector<std::string> argv = args;
    // parse treats the first element as the program name, so an empty list gets one to keep the
    // options that follow it from being taken as that name.
    if (argv.empty()) argv.push_back("druxplay");
    cmd.parse(argv);

    out.projectPath = demofile.getValue();
    widthText = width.getValue();
    heightText = height.getValue();
    posxText = posx.getValue();
    posyText = posy.getValue();
    portText = port.getValue();
    // isSet is kept apart from the text because these options have no numeric default to check
    // when absent.
    framesSet = frames.isSet();
    framesText = frames.getValue();
    fpsSet = fixedFps.isSet();
    fpsText = fixedFps.getValue();
    out.fullscreen = fullscreen.getValue();
    out.offscreen = offscreen.getValue();
    // Read here, before ReadPreviewOptions, which refuses --screenshot-frames without it.
    out.screenshotPattern = screenshot.getValue();
    out.log = log.getValue();
    out.profile = profile.getValue();
    out.profileJsonPath = profileJson.getValue();
    // TCLAP accepts an explicitly empty value such as --profile-json "", so a given but empty name
    // is refused here; --events, --record and --log-file do the same.
    if (profileJson.isSet() && out.profileJsonPath.empty()) {
      if (error) *error = "--profile-json needs a file name";
      return false;
    }
    out.hud = hud.getValue();
    out.noVsync = noVsync.getValue();
    out.gles = gles.getValue();
    out.watch = watch.getValue();
    out.recordPath = record.getValue();
    threadsSet = threads.isSet();
    threadsText = threads.getValue();
    out.trustScripts = trustScripts.getValue();
    // Must follow the reads of fullscreen, offscreen and screenshotPattern above, which it checks
    // against each other.
    if (!ReadPreviewOptions(maxFps, shotFrames, out, error)) return false;
    out.eventsPath = events.getValue();
    if (events.isSet() && out.eventsPath.empty()) {
      if (error) *error = "--events needs a file name";
      return false;
    }
    if (record.isSet() && out.recordPath.empty()) {
      if (error) *error = "--record needs a file name";
      return false;
    }
    reconnectSet = reconnect.isSet();
    reconnectText = reconnect.getValue();
    out.logFilePath = logFile.getValue();
    if (logFile.isSet() && out.logFilePath.empty()) {
      if (error) *error = "--log-file needs a file name";
      return false;
    }
    out.check = check.getValue();
    out.hideCursor = hideCursor.getValue();
    displaySet = display.isSet();
    displayText = display.getValue();
  } catch (const TCLAP::ArgException& e) {
    // argId names the offending argument when TCLAP knows it, giving one line such as "...
    // (--frames)".
    if (error) *error = e.error() + (e.argId().empty() ? "" : " (" + e.argId() + ")");
    return false;
  }

  // A window side or frame count beyond what an int holds is never meant; positions likewise.
  constexpr int64_t kIntMax = INT32_MAX;
  // Reused for each check; every cast below takes a value the check has already bounded, so it
  // keeps its number.
  int64_t v = 0;
  if (!CheckInteger({"--width", &widthText, 1, kIntMax, "a positive number of pixels"}, v, error))
    return false;
  // The range 1..INT32_MAX fits uint32_t, so no width can wrap here.
  out.width = static_cast<uint32_t>(v);
  if (!CheckInteger({"--height", &heightText, 1, kIntMax, "a positive number of pixels"}, v, error))
    return false;
  out.height = static_cast<uint32_t>(v);
  // Positions take the whole int32 range, so "-1920" places a window left of the primary screen.
  if (!CheckInteger({"--posx", &posxText, INT32_MIN, kIntMax, "a whole number of pixels"}, v,
                    error))
    return false;
  out.posX = static_cast<int32_t>(v);
  if (!CheckInteger({"--posy", &posyText, INT32_MIN, kIntMax, "a whole number of pixels"}, v,
                    error))
    return false;
  out.posY = static_cast<int32_t>(v);
  if (!CheckInteger({"--port", &portText, 0, 65535, "a port number from 0 to 65535"}, v, error))
    return false;
  out.port = static_cast<uint32_t>(v);
  // Reset because out came from defaults; 0 means until closed.
  out.frames = 0;
  if (framesSet) {
    if (!CheckInteger({"--frames", &framesText, 1, kIntMax, "a positive number of frames"}, v,
                      error))
      return false;
    out.frames = static_cast<uint32_t>(v);
  }
  // Same reset: 0 selects the measured clock.
  out.fixedFps = 0;
  if (fpsSet && !CheckPositiveReal("--fixed-fps", fpsText, HUGE_VAL,
                                   "a positive number of frames per second", out.fixedFps, error))
    return false;
  out.reconnectSeconds = 0;
  // A day between tries is already far longer than any server restart.
  if (reconnectSet && !CheckPositiveReal("--reconnect", reconnectText, 86400,
                                         "a number of seconds above 0 and at most 86400",
                                         out.reconnectSeconds, error))
    return false;
  // -1 is the first display unless --display gives 0 to 255.
  out.display = -1;
  if (displaySet) {
    if (!CheckInteger({"--display", &displayText, 0, 255, "a display number from 0 to 255"}, v,
                      error))
      return false;
    out.display = static_cast<int>(v);
  }
  // 0 leaves the choice to DRUX_THREADS or all cores; an explicit value must be 1 to 256.
  out.threads = 0;
  if (threadsSet) {
    if (!CheckInteger({"--threads", &threadsText, 1, 256, "a number of threads from 1 to 256"}, v,
                      error))
      return false;
    out.threads = static_cast<int>(v);
  }
  return true;
}

std::string CommandLineUsage() {
  std::string text = "usage: druxplay [options]\n";
  for (const KUsageLine& line : kUsageLines) {
    std::string option = line.option;
    // The field is at least 24 wide and always two wider than the flag: "-f, --fullscreen" (16)
    // pads to 24, "--screenshot-frames LIST" (24) to 26, so a space always separates the meaning.
    option.resize(std::max<size_t>(option.size() + 2, 24), ' ');
    text += "  " + option + line.meaning + "\n";
  }
  // Said in the text because -h is taken by --height and TCLAP's help option is turned off.
  return text + "-h is the height, not help; there is no --help.\n";
}

std::string DiscoverProject() {
  std::vector<std::string> found;
  // The first name in ListFiles' order wins when several projects are present; with none the fixed
  // name is returned whether or not that file exists.
  if (ListFiles(CurrentDirectory() + "/*.drux", found) > 0) return found.front();
  return "demo.drux";
}

}  // namespace drux
