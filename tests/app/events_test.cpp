// events_test - druxplay's --events files: what they parse to, the errors that name their line,
// and the replay through the real touch tracker into a Lua add_msg, frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/events_file.h"
#include "script/script_host.h"
#include "script/touch_tracker.h"

namespace drux {
namespace {

constexpr int32_t kWidth = 640, kHeight = 360;

TEST(EventsFile, ParsesEveryVerbWithCommentsBlankLinesAndCarriageReturns) {
  const std::string text =
      "# a comment line\r\n"
      "\n"
      "  0 tap 0 0\n"
      "12 drag 639 359 10 20 5   # a trailing comment\n"
      "12 msg DEST[0201]SRC[0100]MSG[PING]PARAM[ID[#1 two]]  \r\n"
      "17 tap 5 6\n"
      "20 key Escape\n";
  std::vector<KTimedEvent> events;
  std::string error;
  ASSERT_TRUE(ParseEvents(text, kWidth, kHeight, events, &error)) << error;
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, KEventKind::kTap);
  EXPECT_EQ(events[0].line, 3);
  EXPECT_EQ(events[1].kind, KEventKind::kDrag);
  EXPECT_EQ(events[1].frame, 12);
  EXPECT_EQ(events[1].x0, 639);
  EXPECT_EQ(events[1].y0, 359);
  EXPECT_EQ(events[1].x1, 10);
  EXPECT_EQ(events[1].y1, 20);
  EXPECT_EQ(events[1].frames, 5);
  EXPECT_EQ(events[2].kind, KEventKind::kMessage);
  // The rest of the line, "#" included; only the blanks around it go.
  EXPECT_EQ(events[2].text, "DEST[0201]SRC[0100]MSG[PING]PARAM[ID[#1 two]]");
  // A tap may come in the frame that releases a drag (12 + 5).
  EXPECT_EQ(events[3].frame, 17);
  EXPECT_EQ(events[4].kind, KEventKind::kEscape);
  EXPECT_EQ(events[4].line, 7);
}

TEST(EventsFile, ErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"1 tep 3 4", "1: unknown verb 'tep' (tap, drag, msg or key)"},
      {"5 tap 1 1\n\n3 tap 1 1", "3: frame 3 comes before frame 5 of line 1"},
      {"0 tap 640 10", "1: point (640, 10) is outside the window (x 0..639, y 0..359)"},
      {"0 tap 10 360", "1: point (10, 360) is outside the window"},
      {"0 drag -1 0 5 5 3", "1: point (-1, 0) is outside the window"},
      {"0 drag 0 0 5 900 3", "1: point (5, 900) is outside the window"},
      {"0 drag 1 1 2 2 0", "1: drag: FRAMES must be a whole number of frames, 1 or more, not '0'"},
      {"-1 tap 1 1", "1: FRAME must be a frame number, 0 or more, not '-1'"},
      {"# c\nx tap 1 1", "2: FRAME must be a frame number"},
      {"0 tap 1.5 2", "1: tap X Y: X and Y must be whole numbers of pixels, not '1.5 2'"},
      {"0 tap 1", "1: too few words: FRAME tap X Y"},
      {"0 tap 1 2 3", "1: unexpected '3' after FRAME tap X Y"},
      {"0 key enter", "1: unknown key 'enter' (escape)"},
      {"0 msg   ", "1: msg needs a text"},
      {"7", "1: no verb after the frame"},
      {"0 drag 1 1 50 50 10\n5 tap 3 3",
       "2: tap at frame 5 while the drag of line 1 holds the touch until frame 10"},
      {"0 drag 1 1 50 50 10\n9 drag 3 3 4 4 1", "2: drag at frame 9 while the drag of line 1"},
  };
  for (const auto& c : cases) {
    std::vector<KTimedEvent> events;
    std::string error;
    EXPECT_FALSE(ParseEvents(c.text, kWidth, kHeight, events, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n  got: " << error;
    EXPECT_TRUE(events.empty()) << c.text;
  }
}

// A Lua add_msg that keeps what it is given; the replay's messages read back in order.
class EventReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateScriptState();
    RunChunk("got = {} function add_msg(m) got[#got + 1] = m end");
    TouchTracker().reset();
  }
  void TearDown() override {
    TouchTracker().reset();
    CloseScriptState();
  }
  std::vector<std::string> Taken() {
    std::vector<std::string> out;
    const int n = GetScriptInt("#got");
    for (int i = 1; i <= n; ++i) out.push_back(GetScriptText("got[" + std::to_string(i) + "]"));
    RunChunk("got = {}");
    return out;
  }
  static std::vector<KTimedEvent> Parse(const std::string& text) {
    std::vector<KTimedEvent> events;
    std::string error;
    EXPECT_TRUE(ParseEvents(text, kWidth, kHeight, events, &error)) << error;
    return events;
  }
};

std::string Tap(int f0, int x, int y) {
  return "DEST[0201]SRC[0903]MSG[REQ_TOUCH_ACTION]PARAM[MODE[TAP]F0[" + std::to_string(f0) +
         "]F0X[" + std::to_string(x) + "]F0Y[" + std::to_string(y) + "]]*";
}

std::string Drag(int f0, int x, int y, int sx, int sy) {
  return "DEST[0201]SRC[0903]MSG[REQ_TOUCH_ACTION]PARAM[MODE[DRAG]F0[" + std::to_string(f0) +
         "]F0X[" + std::to_string(x) + "]F0Y[" + std::to_string(y) + "]SX[" + std::to_string(sx) +
         "]SY[" + std::to_string(sy) + "]]*";
}

// Window pixels scale to the 4096 x 4096 touch frame (x * 4096 / 640, y * 4096 / 360, truncated);
// the drag moves a quarter of the way on each of its four frames, and the tracker turns the
// touch into a drag once it has moved more than 50 scaled units.
TEST_F(EventReplay, TapsAndDragsReachAddMsgThroughTheTouchTracker) {
  KEventReplay replay(Parse("0 tap 160 235\n2 drag 160 210 160 134 4\n3 msg PING\n"), kWidth,
                      kHeight);
  EXPECT_FALSE(replay.BeforeFrame(0));
  EXPECT_EQ(Taken(), (std::vector<std::string>{Tap(1, 1024, 2673), Tap(0, 1024, 2673)}));
  EXPECT_FALSE(replay.BeforeFrame(1));
  EXPECT_TRUE(Taken().empty());
  EXPECT_FALSE(replay.BeforeFrame(2));
  EXPECT_EQ(Taken(), (std::vector<std::string>{Tap(1, 1024, 2389)}));
  EXPECT_FALSE(replay.BeforeFrame(3));  // y 191: the move that starts the drag, then the msg
  EXPECT_EQ(Taken(), (std::vector<std::string>{Tap(1, 1024, 2173), "PING"}));
  EXPECT_FALSE(replay.BeforeFrame(4));  // y 172
  EXPECT_EQ(Taken(), (std::vector<std::string>{Drag(1, 1024, 1956, 1024, 2389)}));
  EXPECT_FALSE(replay.BeforeFrame(5));  // y 153
  EXPECT_EQ(Taken(), (std::vector<std::string>{Drag(1, 1024, 1740, 1024, 2389)}));
  EXPECT_FALSE(replay.BeforeFrame(6));  // y 134, and the release there
  EXPECT_EQ(Taken(), (std::vector<std::string>{Drag(1, 1024, 1524, 1024, 2389),
                                               Drag(0, 1024, 1524, 1024, 2389)}));
  EXPECT_EQ(TouchTracker().memory().state, KTouchState::kIdle);
  EXPECT_FALSE(replay.BeforeFrame(7));
  EXPECT_TRUE(Taken().empty());
}

TEST_F(EventReplay, EscapeEndsBeforeItsFrameAfterTheEventsAheadOfIt) {
  KEventReplay replay(Parse("4 msg first\n4 key escape\n4 msg never\n"), kWidth, kHeight);
  for (int frame = 0; frame < 4; ++frame) EXPECT_FALSE(replay.BeforeFrame(frame)) << frame;
  EXPECT_TRUE(replay.BeforeFrame(4));
  EXPECT_EQ(Taken(), (std::vector<std::string>{"first"}));
}

}  // namespace
}  // namespace drux
