// player_test - GLFramework's creation order and KPlayer's frames, with a fake window host and
// recording engine hooks (no GL: the empty frame's clear goes through clearColorDepth).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/class_table.h"
#include "engine/hooks.h"
#include "engine/loading.h"
#include "engine/player.h"
#include "engine/project_reader.h"
#include "engine/time_channel.h"

namespace drux {
namespace {

// --- Fake window host ---------------------------------------------------------------------

struct FakeHost : KWindowHost {
  // Each switch sets what one host call returns. modeOffered answers SwitchDisplayMode, answerYes
  // answers AskYesNo, and windowOk and contextOk decide whether CreateWindow and CreateContext
  // succeed. A case sets them before create().
  bool modeOffered = true;
  bool answerYes = false;
  bool windowOk = true;
  bool contextOk = true;
  // Every host call appends its name here, and the tests compare the whole vector, so an extra,
  // missing or reordered call fails the case.
  std::vector<std::string> calls;
  // Both AskYesNo and ShowBox append to this one list, so a question and the error box that
  // follows it are checked in order.
  std::vector<std::string> boxes;  // "caption|text"
  // Counts presented frames; each player frame is expected to add exactly one.
  int swaps = 0;

  // "mode" is recorded before answering, so a refused mode still shows in the call list.
  bool SwitchDisplayMode(int, int, int, int) override {
    calls.push_back("mode");
    return modeOffered;
  }
  bool CreateWindow(const std::string&, bool fullscreen, bool, int& x, int& y, int& w,
                    int& h) override {
    // The recorded name shows whether the window was asked for fullscreen, so the "refused, yes"
    // case proves the fallback to an ordinary window.
    calls.push_back(fullscreen ? "window-full" : "window");
    // A failed window is recorded but leaves the rectangle untouched.
    if (!windowOk) return false;
    // A frame of 4 pixels and a caption of 20 around the client area.
    x -= 4, y -= 20, w += 8, h += 24;
    return true;
  }
  bool CreateContext() override {
    calls.push_back("context");
    return contextOk;
  }
  void Show() override { calls.push_back("show"); }
  // The test counts these entries at the end of each case to check that the window is closed once
  // and only once.
  void Destroy() override { calls.push_back("destroy"); }
  void SwapBuffers() override { ++swaps; }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    boxes.push_back(caption + "|" + text);
    return answerYes;
  }
  void ShowBox(const std::string& caption, const std::string& text, KBoxIcon) override {
    boxes.push_back(caption + "|" + text);
  }
};

// A framework that only logs. initialise and resized write to log so their order can be checked,
// and frame does nothing.
class TestFramework : public GLFramework {
 public:
  explicit TestFramework(KWindowHost* host) : GLFramework(host) {}
  // initOk = false drives the kInitialise failure case.
  bool initialise() override {
    log.push_back("initialise");
    return initOk;
  }
  void frame() override {}
  void resized() override { log.push_back("resized"); }
  bool initOk = true;
  std::vector<std::string> log;
};

// --- Creation ------------------------------------------------------------------------------

struct CreateCase {
  const char* name;
  // In order: whether fullscreen is requested, the four FakeHost switches, and whether initialise
  // succeeds.
  bool fullscreen, modeOffered, answerYes, windowOk, contextOk, initOk;
  // The value create() should return; failure is the expected createFailure.
  bool result;
  KCreateFailure failure;
  // The exact message boxes and host calls expected, compared as whole vectors.
  std::vector<std::string> boxes;
  std::vector<std::string> calls;
};

// The question shown when the fullscreen mode is refused; AskYesNo's answer then decides between a
// window and closing.
const std::string kQuestion =
    "Tazmir|The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed "
    "Mode Instead?";

TEST(GLFrameworkCreate, FollowsTheClassicOrderAndBoxes) {
  // Example: "fullscreen refused, no" has a refused mode and answers no. It expects kDeclined, the
  // question followed by the closing error, and only "mode" in the calls, so no window is ever
  // opened.
  const CreateCase cases[] = {
      {"windowed",
       false,
       true,
       false,
       true,
       true,
       true,
       true,
       KCreateFailure::kNone,
       {},
       {"window", "context", "show"}},
      {"fullscreen offered",
       true,
       true,
       false,
       true,
       true,
       true,
       true,
       KCreateFailure::kNone,
       {},
       {"mode", "window-full", "context", "show"}},
      {"fullscreen refused, yes",
       true,
       false,
       true,
       true,
       true,
       true,
       true,
       KCreateFailure::kNone,
       {kQuestion},
       {"mode", "window", "context", "show"}},
      {"fullscreen refused, no",
       true,
       false,
       false,
       true,
       true,
       true,
       false,
       KCreateFailure::kDeclined,
       {kQuestion, "ERROR|Program Will Now Close."},
       {"mode"}},
      {"window fails",
       false,
       true,
       false,
       false,
       true,
       true,
       false,
       KCreateFailure::kWindow,
       {"ERROR|Window Creation Error."},
       {"window"}},
      {"context fails",
       false,
       true,
       false,
       true,
       false,
       true,
       false,
       KCreateFailure::kContext,
       {"ERROR|Can't Activate The GL Rendering Context."},
       {"window", "context", "destroy"}},
      {"initialise fails",
       false,
       true,
       false,
       true,
       true,
       false,
       false,
       KCreateFailure::kInitialise,
       {"ERROR|Initialization Failed."},
       {"window", "context", "show", "destroy"}},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.modeOffered = c.modeOffered;
    host.answerYes = c.answerYes;
    host.windowOk = c.windowOk;
    host.contextOk = c.contextOk;
    {
      TestFramework fw(&host);
      fw.initOk = c.initOk;
      // The requested client rectangle is (10, 30, 640x480), and the fake host grows it into the
      // outer rectangle checked below.
      EXPECT_EQ(fw.create({.title = "t",
                           .x = 10,
                           .y = 30,
                           .width = 640,
                           .height = 480,
                           .fullscreen = c.fullscreen}),
                c.result);
      EXPECT_EQ(fw.createFailure, c.failure);
      EXPECT_EQ(host.boxes, c.boxes);
      EXPECT_EQ(host.calls, c.calls);
      if (c.result) {
        // The outer rectangle is read back; resized() comes before initialise().
        EXPECT_EQ(fw.x, 6);
        EXPECT_EQ(fw.y, 10);
        EXPECT_EQ(fw.width, 648);
        EXPECT_EQ(fw.height, 504);
        // Fullscreen holds only when it was asked for and offered; answering yes to a refused mode
        // leaves it false.
        EXPECT_EQ(fw.fullscreen, c.fullscreen && c.modeOffered);
        EXPECT_EQ(fw.log, (std::vector<std::string>{"resized", "initialise"}));
      }
    }
    // A window that was opened is closed exactly once, by closeDown or the destructor.
    int destroys = static_cast<int>(std::count(host.calls.begin(), host.calls.end(), "destroy"));
    // The declined case never calls CreateWindow, so it expects no destroy. "context fails" and
    // "initialise fails" destroy during create, and the successful cases destroy in the
    // destructor.
    bool opened = c.windowOk && c.failure != KCreateFailure::kDeclined;
    EXPECT_EQ(destroys, opened ? 1 : 0);
  }
}

TEST(GLFrameworkCreate, SizeMessagesUpdateTheClientSizeAndZeroHeightBecomesOne) {
  FakeHost host;
  // EngineHooks is shared state, so it is cleared to keep earlier tests' hooks from running here.
  EngineHooks() = {};
  KPlayer player(&host);
  ASSERT_TRUE(player.create({.title = "t", .width = 320, .height = 200}));
  // A height of 0 is stored as 1 and the width is kept.
  player.OnSize(800, 0);
  EXPECT_EQ(player.width, 800);
  EXPECT_EQ(player.height, 1);
  player.OnSize(800, 600);
  EXPECT_EQ(player.height, 600);
  EXPECT_FALSE(player.quitRequested());
  // quitRequested flips from false to true only after OnClose.
  player.OnClose();
  EXPECT_TRUE(player.quitRequested());
}

// --- Frames --------------------------------------------------------------------------------

// Records what the player asks of the script side, in order.
class PlayerFrames : public ::testing::Test {
 protected:
  // The hooks and the loading state are process-wide, so each test starts from a reset copy and
  // installs its own recorders.
  void SetUp() override {
    EngineHooks() = {};
    LoadingState() = {};
    KEngineHooks& hooks = EngineHooks();
    hooks.receivePass = [this] { events.push_back("receive"); };
    hooks.runChunk = [this](std::string_view text) { events.push_back(std::string(text)); };
    hooks.statePass = [this](float now) {
      char text[64];
      // The time is formatted with six decimals so it compares exactly as a string; for example,
      // 0.04 becomes "state 0.040000".
      std::snprintf(text, sizeof text, "state %.6f", now);
      events.push_back(text);
    };
    // The lambda captures nothing, so it can stand as an execute routine; for that reason the
    // counter is a static member. The old routine is kept for TearDown.
    savedCamera = ReplaceExecuteRoutine(FindClass("Camera"), [] { ++executions; });
    executions = 0;
  }
  // Restores the hooks and Camera's routine that SetUp replaced, and removes the project file
  // written by the test.
  void TearDown() override {
    EngineHooks() = {};
    ReplaceExecuteRoutine(FindClass("Camera"), savedCamera);
    std::filesystem::remove(path);
  }

  // A project of one Camera (a render operator: it runs every frame), MAIN or not.
  void WriteProject(bool withMain) {
    ProjectData data;
    ProjectRecord record;
    record.SetClassName("Camera");
    record.SetLabel("cam");
    data.records.push_back(record);
    data.scripts = {"script1", "script2", "script3"};
    data.hasMain = withMain;
    // Index 0 is the only record, "cam", so with withMain the MAIN operator is the Camera.
    data.mainIndex = 0;
    // Qualified because the member WriteProject hides the free function of the same name.
    std::vector<uint8_t> bytes = ::drux::WriteProject(data);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // The process id in the name keeps concurrent runs from sharing a file.
  std::string path = (std::filesystem::temp_directory_path() /
                      ("player_test_" + std::to_string(::getpid()) + ".drux"))
                         .string();
  std::vector<std::string> events;
  static inline int executions = 0;
  KExecuteRoutine savedCamera = nullptr;
};

TEST_F(PlayerFrames, EmptyPlayerClearsToTheDarkRandomColourAndPresents) {
  FakeHost host;
  KPlayer player(&host);
  ASSERT_TRUE(player.create({.title = "t", .width = 64, .height = 64}));
  std::vector<std::array<float, 3>> clears;
  // Replacing the clear with a recorder lets the empty frame run without GL.
  player.clearColorDepth = [&](float r, float g, float b) { clears.push_back({r, g, b}); };
  player.Prime();  // nothing to prime
  player.frame();
  player.frame();
  // Known answers from tests/player/msvc_rand.py.
  ASSERT_EQ(clears.size(), 2u);
  // Each frame draws its own colour, so the two rows differ. Every component stays below 0.1.
  const float expected[2][3] = {{0.000125125895f, 0.0563585348f, 0.0193304252f},
                                {0.0808740482f, 0.0585009344f, 0.0479873046f}};
  for (int f = 0; f < 2; ++f) {
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(clears[f][c], expected[f][c]);
  }
  // Frames are presented even when nothing is drawn.
  EXPECT_EQ(host.swaps, 2);
  // An empty player touches neither scripts nor messages.
  EXPECT_TRUE(events.empty());
}

TEST_F(PlayerFrames, PrimeAndFrameRunTheStepsInOrder) {
  WriteProject(true);
  FakeHost host;
  KPlayer player(&host);
  ASSERT_TRUE(player.create({.title = "t", .width = 64, .height = 64}));
  // At 25 fps the frames are 1/25 = 0.04 s apart, which shows as druxtime=0.040000 on the second
  // frame.
  player.SetFixedFps(25);
  // The return value is the number of operators loaded: one Camera.
  ASSERT_EQ(player.LoadProject(path), 1);
  // Loading may already have recorded events, so they are cleared to compare only Prime's steps.
  events.clear();
  executions = 0;

  // Prime publishes time 0, runs script1 and the state pass, but it neither receives messages,
  // executes the Camera nor presents.
  player.Prime();
  EXPECT_EQ(events, (std::vector<std::string>{"druxtime=0.000000", "script1", "state 0.000000"}));
  EXPECT_EQ(executions, 0);
  EXPECT_EQ(host.swaps, 0);

  events.clear();
  player.frame();
  player.frame();
  // Each frame is receive, time, script1, state. The first frame is still at 0 because Prime does
  // not advance the clock.
  EXPECT_EQ(events, (std::vector<std::string>{"receive", "druxtime=0.000000", "script1",
                                              "state 0.000000", "receive", "druxtime=0.040000",
                                              "script1", "state 0.040000"}));
  // MAIN is evaluated once per frame, so the Camera runs twice.
  EXPECT_EQ(executions, 2);
  EXPECT_EQ(host.swaps, 2);
}

TEST_F(PlayerFrames, WithoutMainRecordFramesRunScriptsAndEvaluateNothing) {
  WriteProject(false);
  FakeHost host;
  KPlayer player(&host);
  ASSERT_TRUE(player.create({.title = "t", .width = 64, .height = 64}));
  ASSERT_EQ(player.LoadProject(path), 1);
  executions = 0;
  events.clear();
  player.frame();
  // Without MAIN no operator is evaluated, yet the frame is still presented.
  EXPECT_EQ(executions, 0);
  EXPECT_EQ(host.swaps, 1);
  // The four per-frame events are the same as with MAIN, and script1 is the third.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2], "script1");
}

TEST_F(PlayerFrames, ClockRestartsWhenLoadingEnds) {
  WriteProject(true);
  FakeHost host;
  KPlayer player(&host);
  std::vector<float> published;
  // With publishTime set, the time goes to this callback rather than through runChunk.
  player.publishTime = [&](float now) { published.push_back(now); };
  player.SetFixedFps(10);
  ASSERT_EQ(player.LoadProject(path), 1);
  for (int i = 0; i < 5; ++i) player.frame();
  // Loading again: the frames played before do not count, time starts at 0 once more.
  ASSERT_EQ(player.LoadProject(path), 1);
  player.frame();
  player.frame();
  // Five frames at 10 fps give 0 to 0.4; reloading resets the clock, so the next two frames give 0
  // and 0.1.
  EXPECT_EQ(published, (std::vector<float>{0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.1f}));
}

TEST_F(PlayerFrames, ScriptsSeeTheFrameTimeAndTheStatePassGetsTheSameTime) {
  WriteProject(true);
  FakeHost host;
  KPlayer player(&host);
  std::vector<float> published;
  player.publishTime = [&](float now) {
    published.push_back(now);
    events.push_back("publish");
  };
  player.SetFixedFps(10);
  ASSERT_EQ(player.LoadProject(path), 1);
  events.clear();
  player.frame();
  player.frame();
  player.frame();
  EXPECT_EQ(published, (std::vector<float>{0.0f, 0.1f, 0.2f}));
  // Script 1 runs after the time is published and before the state pass, every frame.
  EXPECT_EQ(std::vector<std::string>(events.begin() + 8, events.end()),
            (std::vector<std::string>{"receive", "publish", "script1", "state 0.200000"}));
}

TEST_F(PlayerFrames, ProjectThatDoesNotLoadLeavesAnEmptyPlayerWithAReason) {
  {
    std::ofstream out(path, std::ios::binary);
    out << "not a project";
  }
  FakeHost host;
  KPlayer player(&host);
  std::string error;
  // A file that fails to load returns 0 and fills the error string.
  EXPECT_EQ(player.LoadProject(path, &error), 0);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(player.operatorCount(), 0);
}

TEST_F(PlayerFrames, ANewPlayerStartsWithEveryTimeChannelAtRest) {
  // Channels 7 and 1024 are moved away from rest before the player exists; building the KPlayer
  // must put them back.
  SetSpeed(7, 3);
  SetTarget(7, 10);
  SetCurrent(7, 4, 0);
  TimeChannel(1024).fps = 60;
  FakeHost host;
  KPlayer player(&host);
  for (int channel : {7, 1024}) {
    const KTimeChannel& c = TimeChannel(channel);
    EXPECT_EQ(c.current, 0) << channel;
    EXPECT_EQ(c.target, 0) << channel;
    // At rest means current and target 0, fps 30 and speed 1.
    EXPECT_EQ(c.fps, 30) << channel;
    EXPECT_EQ(c.speed, 1) << channel;
  }
}

}  // namespace
}  // namespace drux
