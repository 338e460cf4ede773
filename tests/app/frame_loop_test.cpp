// frame_loop_test - the loading display, the empty player's frame and the main loop on the real
// offscreen context and the real SDL event queue; the first goldens.
#include <gtest/gtest.h>

#include <vector>

#include "app/druxplay.h"
#include "app/loading_display.h"
#include "common/gl_fixture.h"
#include "engine/loading.h"
#include "engine/no_window_host.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/overlay_font.h"
#include "gl/readback.h"
#include "golden/golden.h"
#include "operators/player_wiring.h"
#include "script/touch_tracker.h"

namespace drux {
namespace {

// Device pixel (top-down row) of overlay coordinates in [-1, 1]^2.
const uint8_t* OverlayPixel(const KImage& image, float x, float y) {
  int px = static_cast<int>((x + 1) * 0.5f * image.width);
  int py = static_cast<int>((1 - (y + 1) * 0.5f) * image.height);
  return image.Pixel(px, py);
}

TEST(LoadingDisplay, ShowsProgressTextAndBars) {
  InitGLExtensions();
  BuildOverlayFonts();
  ASSERT_GT(LargeOverlayFont().listBase, 0);
  ASSERT_GT(MediumOverlayFont().listBase, 0);
  EXPECT_FLOAT_EQ(LargeOverlayFont().lineStep, 80 * 0.0045f);
  glViewport(0, 0, kGLWidth, kGLHeight);

  KLoadingState& loading = LoadingState();
  loading.loadedElementCount = 3;
  loading.loadTotal = 8;
  DrawLoadingFrame();
  KImage image = ReadFramebuffer(kGLWidth, kGLHeight, true);
  loading = {};

  // The white bar reaches p - 0.5 = -0.125; the grey track goes on to 0.5. The bars sit at
  // y 0.3..0.4 (the modelview's z shift does not move an orthographic picture).
  const uint8_t* white = OverlayPixel(image, -0.3f, 0.35f);
  const uint8_t* grey = OverlayPixel(image, 0.3f, 0.35f);
  const uint8_t* outside = OverlayPixel(image, 0.7f, 0.35f);
  EXPECT_EQ(white[0], 255);
  EXPECT_NEAR(grey[0], 128, 1);
  EXPECT_EQ(outside[0], 0);
  // Each font line moved its y down by one line step.
  EXPECT_FLOAT_EQ(LargeOverlayFont().y, 0.5f - 80 * 0.0045f);
  EXPECT_FLOAT_EQ(MediumOverlayFont().y, -0.1f - 46 * 0.0045f);
  EXPECT_FLOAT_EQ(MediumOverlayFont().red, 0.75f);
  EXPECT_TRUE(golden::MatchesGolden(image, "loading_3_of_8"));
}

TEST(LoadingDisplay, NoDeclaredOperatorsShowsZeroProgress) {
  InitGLExtensions();
  glViewport(0, 0, kGLWidth, kGLHeight);
  LoadingState() = {};
  DrawLoadingFrame();  // no division by a zero total
  KImage image = ReadFramebuffer(kGLWidth, kGLHeight, true);
  EXPECT_NEAR(OverlayPixel(image, -0.3f, 0.35f)[0], 128, 1);
}

TEST(EmptyPlayer, FrameClearsToTheDarkRandomColour) {
  KNoWindowHost host;
  KPlayer player(&host);
  WirePlayer(player);
  ASSERT_TRUE(player.create({.title = "t", .width = kGLWidth, .height = kGLHeight}));
  player.frame();
  EXPECT_EQ(host.swaps, 1);
  KImage image = ReadFramebuffer(kGLWidth, kGLHeight, true);
  // Every channel of every pixel within [0, 0.1]; the first colour is the generator's first
  // three draws (0.000125, 0.0564, 0.0193, see tests/player/msvc_rand.py).
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    ASSERT_LE(image.rgba[i], 26);
    ASSERT_LE(image.rgba[i + 1], 26);
    ASSERT_LE(image.rgba[i + 2], 26);
  }
  EXPECT_NEAR(image.rgba[0], 0, 1);
  EXPECT_NEAR(image.rgba[1], 14, 1);
  EXPECT_NEAR(image.rgba[2], 5, 1);
  EXPECT_TRUE(golden::MatchesGolden(image, "empty_clear", {2, 0.0}));
}

// --- The main loop on the real event queue ------------------------------------------------------

KWindowEvent Event(KWindowEventKind kind, int32_t key = 0, int32_t x = 0, int32_t y = 0) {
  KWindowEvent e;
  e.kind = kind;
  e.keyCode = key;
  e.x = x;
  e.y = y;
  return e;
}

void DrainEvents() {
  KWindowEvent e;
  while (GLEnv().host.PollEvent(e)) {
  }
}

TEST(MainLoop, EscapeEndsWithTwentySevenAndEveryEventReachesTheTouchTracker) {
  DrainEvents();
  TouchTracker().reset();
  ASSERT_TRUE(PushWindowEvent(Event(KWindowEventKind::kMouseMove, 0, 100, 50)));
  ASSERT_TRUE(PushWindowEvent(Event(KWindowEventKind::kLeftDown)));
  ASSERT_TRUE(PushWindowEvent(Event(KWindowEventKind::kKeyDown, kEscapeCode)));
  ASSERT_TRUE(PushWindowEvent(Event(KWindowEventKind::kQuit)));  // never taken
  KLoopOptions options;
  options.touchWidth = 400;
  options.touchHeight = 200;
  KLoopResult result = RunMainLoop(*GLEnv().player, GLEnv().host, options);
  EXPECT_EQ(result.exitCode, 27);
  EXPECT_EQ(result.frames, 0);
  // The press started a touch at the scaled position (100 * 4096 / 400, 50 * 4096 / 200).
  EXPECT_EQ(TouchTracker().memory().state, KTouchState::kTouching);
  EXPECT_EQ(TouchTracker().memory().startX, 1024);
  EXPECT_EQ(TouchTracker().memory().startY, 1024);
  TouchTracker().reset();
  DrainEvents();
}

TEST(MainLoop, QuitAndCloseEndWithZero) {
  for (KWindowEventKind kind : {KWindowEventKind::kQuit, KWindowEventKind::kClose}) {
    DrainEvents();
    ASSERT_TRUE(PushWindowEvent(Event(KWindowEventKind::kKeyDown, 'a')));
    ASSERT_TRUE(PushWindowEvent(Event(kind)));
    KLoopResult result = RunMainLoop(*GLEnv().player, GLEnv().host, {});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.frames, 0);  // events come before frames
  }
}

// Replayed input: beforeFrame sees every frame number once, after the waiting events and before
// the frame; true ends the loop as Escape does, without that frame. The window's mouse is left out.
TEST(MainLoop, BeforeFrameRunsOncePerFrameAndCanEndTheRunWhileTheMouseIsLeftOut) {
  DrainEvents();
  TouchTracker().reset();
  ASSERT_TRUE(PushWindowEvent(Event(KWindowEventKind::kMouseMove, 0, 100, 50)));
  ASSERT_TRUE(PushWindowEvent(Event(KWindowEventKind::kLeftDown)));
  std::vector<int64_t> seen;
  KLoopOptions options;
  options.touchWidth = 400;
  options.touchHeight = 200;
  options.mouseTouches = false;
  options.maxFrames = 10;
  options.beforeFrame = [&](int64_t frame) {
    seen.push_back(frame);
    return frame == 3;
  };
  const KLoopResult result = RunMainLoop(*GLEnv().player, GLEnv().host, options);
  EXPECT_EQ(result.exitCode, kEscapeCode);
  EXPECT_EQ(result.frames, 3);
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(TouchTracker().memory().state, KTouchState::kIdle);
  DrainEvents();
}

TEST(MainLoop, FramesRunWhileNoEventWaitsAndAQuitRequestStopsAfterTheFrame) {
  DrainEvents();
  KLoopOptions options;
  options.maxFrames = 3;
  KLoopResult result = RunMainLoop(*GLEnv().player, GLEnv().host, options);
  EXPECT_EQ(result.frames, 3);
  EXPECT_EQ(result.exitCode, 0);

  KNoWindowHost borrowed;
  KPlayer closing(&borrowed);
  WirePlayer(closing);
  ASSERT_TRUE(closing.create({.title = "t", .width = kGLWidth, .height = kGLHeight}));
  closing.OnClose();
  result = RunMainLoop(closing, GLEnv().host, {});
  EXPECT_EQ(result.frames, 1);
  EXPECT_EQ(borrowed.swaps, 1);
}

}  // namespace
}  // namespace drux
