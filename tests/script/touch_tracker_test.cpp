// Touch tracker: the tap/drag state machine and scaling as a pure function, and delivery of
// its messages to add_msg.
#include "script/touch_tracker.h"
#include "script_fixture.h"

namespace drux {
namespace {

// Builds the expected TAP message, ending in '*'. F0 is "1" while the finger is down and "0" for
// the release, and x and y are already scaled values.
std::string Tap(const char* f0, int x, int y) {
  return "DEST[0201]SRC[0903]MSG[REQ_TOUCH_ACTION]PARAM[MODE[TAP]F0[" + std::string(f0) + "]F0X[" +
         std::to_string(x) + "]F0Y[" + std::to_string(y) + "]]*";
}
// Builds the expected DRAG message. As the threshold test shows, SX and SY hold the scaled point
// where the press began, not the previous sample.
std::string Drag(const char* f0, int x, int y, int sx, int sy) {
  return "DEST[0201]SRC[0903]MSG[REQ_TOUCH_ACTION]PARAM[MODE[DRAG]F0[" + std::string(f0) + "]F0X[" +
         std::to_string(x) + "]F0Y[" + std::to_string(y) + "]SX[" + std::to_string(sx) + "]SY[" +
         std::to_string(sy) + "]]*";
}

// One input sample, paired with the message StepTouch must return for it and the state it must
// leave in the memory.
struct Step {
  int x, y;
  bool down;
  std::string message;  // empty: none
  KTouchState after;
};

// All steps share one KTouchMemory, so each expectation depends on every step before it. The
// window defaults to 800 by 600.
void RunSteps(const std::vector<Step>& steps, int width = 800, int height = 600) {
  KTouchMemory m;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const Step& s = steps[i];
    auto got = StepTouch(m, {s.x, s.y, s.down, width, height});
    // value_or("") lets an empty expected string stand for "no message".
    EXPECT_EQ(got.value_or(""), s.message);
    EXPECT_EQ(m.state, s.after);
  }
}

using enum KTouchState;

TEST(TouchTracker, TapPressAndRelease) {
  // 400 * 4096 / 800 = 2048, 300 * 4096 / 600 = 2048.
  RunSteps({{400, 300, false, "", kIdle},
            {400, 300, true, Tap("1", 2048, 2048), kTouching},
            {400, 300, false, Tap("0", 2048, 2048), kIdle},
            {400, 300, false, "", kIdle}});
}

TEST(TouchTracker, DragThresholdIsStrictlyAboveFifty) {
  // On a 4096-pixel window one pixel is one scaled unit.
  const int w = 4096, h = 4096;
  KTouchMemory m;
  // A press from idle sends a message too; its result is not checked here.
  StepTouch(m, {100, 100, true, w, h});
  EXPECT_EQ(StepTouch(m, {130, 140, true, w, h}), Tap("1", 130, 140));  // distance exactly 50
  EXPECT_EQ(m.state, kTouching);
  EXPECT_EQ(StepTouch(m, {151, 100, true, w, h}), Tap("1", 151, 100));  // 51: drag from now
  EXPECT_EQ(m.state, kDragging);
  // SX and SY stay at the press origin (100, 100) even though the previous sample was at (151,
  // 100).
  EXPECT_EQ(StepTouch(m, {160, 90, true, w, h}), Drag("1", 160, 90, 100, 100));
  EXPECT_EQ(StepTouch(m, {160, 90, false, w, h}), Drag("0", 160, 90, 100, 100));
  EXPECT_EQ(m.state, kIdle);
}

// Each case uses fresh memory, so a press from idle returns a TAP with the scaled point. For
// example, 799 * 4096 / 800 = 4090.88 truncates to 4090, and 599 * 4096 / 600 = 4089.17 truncates
// to 4089.
TEST(TouchTracker, ScalingTable) {
  struct {
    int x, y, w, h, sx, sy;
  } cases[] = {
      {400, 300, 800, 600, 2048, 2048},
      {799, 599, 800, 600, 4090, 4089},
      {1, 1, 3, 7, 1365, 585},
      {-10, -1, 800, 600, -51, -6},  // truncated toward zero
      {100, 100, 0, 0, 0, 0},        // a zero window size scales to 0
      {32767, 32767, 1, 1, 134213632, 134213632},
  };
  for (const auto& c : cases) {
    KTouchMemory m;
    EXPECT_EQ(StepTouch(m, {c.x, c.y, true, c.w, c.h}), Tap("1", c.sx, c.sy)) << c.x << "," << c.y;
  }
}

// add_msg receives the text with its trailing '*'. The third call is a release while idle and
// sends nothing, so exactly two messages arrive.
TEST_F(ScriptTest, TrackerDeliversToAddMsgWithTheStar) {
  RunChunk("got = {} function add_msg(m) got[#got+1] = m end");
  KTouchTracker tracker;
  tracker.track({400, 300, true, 800, 600});
  tracker.track({400, 300, false, 800, 600});
  tracker.track({400, 300, false, 800, 600});
  EXPECT_EQ(GetScriptInt("#got"), 2);
  EXPECT_EQ(GetScriptText("got[1]"), Tap("1", 2048, 2048));
  EXPECT_EQ(GetScriptText("got[2]"), Tap("0", 2048, 2048));
}

}  // namespace
}  // namespace drux
