// command_line_test - druxplay's command line as a table of argument lists, and the
// screenshot file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/frame_path.h"

namespace drux {
namespace {

struct ParseCase {
  std::vector<std::string> args;
  bool ok;
  KCommandLine expected;  // compared only when ok
};

// Builds a row's expected result from the same base the parser gets as defaults (projectPath
// "found.drux", every other field as KCommandLine starts it), then applies the row's change, so an
// empty change expects exactly the defaults.
KCommandLine With(void (*change)(KCommandLine&)) {
  KCommandLine c;
  c.projectPath = "found.drux";
  change(c);
  return c;
}

// Compares field by field, and only the fields listed here: a field added to KCommandLine but not
// to this list goes unchecked by every row of the table.
void ExpectSame(const KCommandLine& a, const KCommandLine& b) {
  EXPECT_EQ(a.projectPath, b.projectPath);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.posX, b.posX);
  EXPECT_EQ(a.posY, b.posY);
  EXPECT_EQ(a.port, b.port);
  EXPECT_EQ(a.fullscreen, b.fullscreen);
  EXPECT_EQ(a.offscreen, b.offscreen);
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_EQ(a.fixedFps, b.fixedFps);
  EXPECT_EQ(a.screenshotPattern, b.screenshotPattern);
  EXPECT_EQ(a.log, b.log);
  EXPECT_EQ(a.profile, b.profile);
  EXPECT_EQ(a.profileJsonPath, b.profileJsonPath);
  EXPECT_EQ(a.hud, b.hud);
  EXPECT_EQ(a.noVsync, b.noVsync);
  EXPECT_EQ(a.threads, b.threads);
  EXPECT_EQ(a.reconnectSeconds, b.reconnectSeconds);
  EXPECT_EQ(a.logFilePath, b.logFilePath);
  EXPECT_EQ(a.check, b.check);
  EXPECT_EQ(a.hideCursor, b.hideCursor);
  EXPECT_EQ(a.display, b.display);
  EXPECT_EQ(a.maxFps, b.maxFps);
}

// Each row gives the arguments after the program name, whether ParseCommandLine must accept them
// and, when it must, the exact result expected.
TEST(CommandLine, ParsesTheClassicOptionsAndTheExtensions) {
  const ParseCase cases[] = {
      {{}, true, With([](KCommandLine&) {})},
      // -h is the height, never help.
      {{"-h", "480"}, true, With([](KCommandLine& c) { c.height = 480; })},
      {{"-h", "480", "--help"}, false, {}},
      {{"--help"}, false, {}},
      {{"--version"}, false, {}},
      {{"-d", "a.drux", "-w", "800", "-x", "10", "-y", "20", "-p", "5000", "-f"},
       true,
       With([](KCommandLine& c) {
         c.projectPath = "a.drux";
         c.width = 800;
         c.posX = 10;
         c.posY = 20;
         c.port = 5000;
         c.fullscreen = true;
       })},
      {{"--demofile", "b.drux", "--width", "640", "--height", "360", "--posx", "1", "--posy", "2",
        "--port", "65535", "--fullscreen"},
       true,
       With([](KCommandLine& c) {
         c.projectPath = "b.drux";
         c.width = 640;
         c.height = 360;
         c.posX = 1;
         c.posY = 2;
         c.port = 65535;
         c.fullscreen = true;
       })},
      {{"-p", "65536"}, false, {}},
      {{"-w", "wide"}, false, {}},
      {{"-q"}, false, {}},
      {{"--offscreen", "--frames", "3", "--fixed-fps", "30", "--screenshot", "s%05d.png", "--log",
        "--profile", "--no-vsync"},
       true,
       With([](KCommandLine& c) {
         c.offscreen = true;
         c.frames = 3;
         c.fixedFps = 30;
         c.screenshotPattern = "s%05d.png";
         // Chained assignment: all three flags are set to true.
         c.log = c.profile = c.noVsync = true;
       })},
      {{"--profile-json", "p.json", "--hud"}, true, With([](KCommandLine& c) {
         c.profileJsonPath = "p.json";
         c.hud = true;
       })},
      {{"--profile-json", ""}, false, {}},
      {{"--profile-json"}, false, {}},
      {{"--fixed-fps", "-1"}, false, {}},
      // Negative numbers are not huge ones: sizes, frames and ports are refused, positions
      // (a window left of or above the primary screen) are kept.
      {{"-x", "-100", "-y", "-7"}, true, With([](KCommandLine& c) { c.posX = -100, c.posY = -7; })},
      {{"-p", "0", "-w", "1", "-h", "1"}, true, With([](KCommandLine& c) {
         // The lowest accepted values: port 0 passes where -5 fails, and sizes of 1 pixel pass
         // where 0 fails.
         c.port = 0, c.width = 1, c.height = 1;
       })},
      {{"--frames", "1", "--fixed-fps", "12.5"}, true, With([](KCommandLine& c) {
         c.frames = 1, c.fixedFps = 12.5;
       })},
      {{"-p", "-5"}, false, {}},
      {{"-w", "-1"}, false, {}},
      {{"-w", "0"}, false, {}},
      {{"-h", "4294967296"}, false, {}},
      {{"--frames", "-3"}, false, {}},
      {{"--frames", "0"}, false, {}},
      {{"--frames", ""}, false, {}},
      {{"-x", "2147483648"}, false, {}},
      {{"--fixed-fps", "inf"}, false, {}},
      {{"--threads", "1"}, true, With([](KCommandLine& c) { c.threads = 1; })},
      {{"--threads", "7"}, true, With([](KCommandLine& c) { c.threads = 7; })},
      {{"--threads", "0"}, false, {}},
      {{"--threads", "257"}, false, {}},
      {{"--threads", "two"}, false, {}},
      // Unattended operation.
      {{"--reconnect", "2", "--log-file", "/var/log/x.log", "--check", "--hide-cursor", "--display",
        "1"},
       true,
       With([](KCommandLine& c) {
         c.reconnectSeconds = 2;
         c.logFilePath = "/var/log/x.log";
         c.check = c.hideCursor = true;
         c.display = 1;
       })},
      {{"--reconnect", "0.25"}, true, With([](KCommandLine& c) { c.reconnectSeconds = 0.25; })},
      {{"--reconnect", "86400"}, true, With([](KCommandLine& c) { c.reconnectSeconds = 86400; })},
      {{"--display", "0"}, true, With([](KCommandLine& c) { c.display = 0; })},
      {{"--reconnect", "0"}, false, {}},
      {{"--reconnect", "-1"}, false, {}},
      {{"--reconnect", "soon"}, false, {}},
      {{"--reconnect", ""}, false, {}},
      {{"--reconnect", " 2"}, false, {}},
      {{"--reconnect", "nan"}, false, {}},
      {{"--reconnect", "86401"}, false, {}},
      {{"--log-file", ""}, false, {}},
      {{"--display", "-1"}, false, {}},
      {{"--display", "first"}, false, {}},
      {{"--max-fps", "12.5"}, true, With([](KCommandLine& c) { c.maxFps = 12.5; })},
      {{"--max-fps", "0"}, false, {}},
      {{"--max-fps", ""}, false, {}},
      // An offscreen run has no screen to fill.
      {{"-f", "--offscreen"}, false, {}},
      {{"--screenshot", "s.png", "--screenshot-frames", "0,30"}, true, With([](KCommandLine& c) {
         // ExpectSame has no field for the frame list, so this row checks only that the pattern is
         // kept and that the frame list is accepted once a pattern exists.
         c.screenshotPattern = "s.png";
       })},
      {{"--screenshot-frames", "0,30"}, false, {}},  // no images to name
  };
  // The defaults stand for the project the player would otherwise discover; they must match the
  // base With uses, or every accepted row would differ in projectPath.
  KCommandLine defaults;
  defaults.projectPath = "found.drux";
  for (const ParseCase& c : cases) {
    // argv[0] is the program name, as main would pass it, so the parser sees the options from
    // index 1 on.
    std::vector<std::string> argv{"druxplay"};
    std::string joined;
    for (const std::string& a : c.args) {
      argv.push_back(a);
      joined += a + " ";
    }
    // Labels every failure inside this iteration with the joined arguments, e.g. "-w 0 ", since
    // several rows share the same expected values.
    SCOPED_TRACE(joined);
    KCommandLine out;
    std::string error;
    bool ok = ParseCommandLine(argv, defaults, out, &error);
    EXPECT_EQ(ok, c.ok) << error;
    // Results are compared only when parse and row agree on success; any refusal must also leave a
    // non-empty message.
    if (ok && c.ok) ExpectSame(out, c.expected);
    if (!ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(CommandLine, UnknownHelpIsReportedByName) {
  KCommandLine out;
  std::string error;
  // Empty defaults here: the refusal comes from the unknown --help itself, after -h has taken 480
  // as the height.
  ASSERT_FALSE(ParseCommandLine({"druxplay", "-h", "480", "--help"}, {}, out, &error));
  EXPECT_NE(error.find("--help"), std::string::npos) << error;
}

TEST(FrameList, NamesSingleFramesAndSteppedRanges) {
  const struct {
    const char* text;
    // The frames among 0..40 for which Contains must answer true; frames above 40 are checked only
    // through Last.
    std::vector<int64_t> contained;  // among 0..40
    int64_t last;
  } good[] = {
      {"0,30,90", {0, 30}, 90},
      {"0-20/10", {0, 10, 20}, 20},
      {"5-23/6,40", {5, 11, 17, 23, 40}, 40},
      {"3-7", {3, 4, 5, 6, 7}, 7},
      {"1-12/5", {1, 6, 11}, 11},  // the last frame named is the last one on the step
  };
  // Each text is parsed once, then every frame from 0 to 40 is probed with Contains and the hits
  // are compared in order, then Last.
  for (const auto& c : good) {
    KFrameList list;
    std::string error;
    ASSERT_TRUE(list.Parse(c.text, &error)) << c.text << ": " << error;
    // For "1-12/5" the probes find 1, 6 and 11; the next step, 16, passes 12, so Last is 11 rather
    // than the range end.
    std::vector<int64_t> contained;
    for (int64_t f = 0; f <= 40; ++f)
      if (list.Contains(f)) contained.push_back(f);
    EXPECT_EQ(contained, c.contained) << c.text;
    EXPECT_EQ(list.Last(), c.last) << c.text;
  }
  // Each of these must fail, with an error naming --screenshot-frames, and the failed parse must
  // leave the list empty.
  for (const char* bad :
       {"", "a", "1,", ",1", "5-3", "1-", "-1", "1-9/0", "1/2", "1-9/x", "1 ,2"}) {
    KFrameList list;
    std::string error;
    EXPECT_FALSE(list.Parse(bad, &error)) << bad;
    EXPECT_NE(error.find("--screenshot-frames"), std::string::npos) << error;
    EXPECT_TRUE(list.Empty());
  }
}

TEST(FramePath, SubstitutesTheFrameNumberWithoutUsingThePatternAsAFormat) {
  const struct {
    const char* pattern;
    int64_t frame;
    const char* expected;
  } cases[] = {
      {"f%05d.png", 3, "f00003.png"},
      {"f%05d.png", 123456, "f123456.png"},
      {"%d.png", 12, "12.png"},
      {"%4d", 7, "   7"},
      {"100%%_%d", 1, "100%_1"},
      {"%s%n%x.png", 1, "%s%n%x00001.png"},
      {"%05d_%05d", 2, "00002_%05d"},
      // Without a number field the number goes before the extension, never overwriting.
      {"plain.png", 5, "plain00005.png"},
      {"tail%", 2, "tail%00002"},
      {"dir.v2/shot", 3, "dir.v2/shot00003"},
      {".hidden", 1, ".hidden00001"},
  };
  // The number goes only into the first %d field ("%05d_%05d" keeps its second field as text). A
  // pattern without one ("%s%n%x.png", "plain.png") gets the number padded to five digits, before
  // the extension when there is one or at the end otherwise ("tail%"). A dot inside a directory
  // name ("dir.v2/shot") or one that starts the name (".hidden") is not taken as an extension.
  for (const auto& c : cases) EXPECT_EQ(FramePath(c.pattern, c.frame), c.expected) << c.pattern;
}

}  // namespace
}  // namespace drux
