// State pass: the time-channel requests with their flags, ResetTimeUpadtedFlags, g_log,
// the music step, and the closing AdvanceChannels.
#include <string>
#include <vector>

#include "engine/time_channel.h"
#include "script_fixture.h"

namespace drux {
namespace {

// One recorded channel operation; the defaulted equality lets a whole sequence be compared at
// once, and an advance is stored with channel 0 and the time as its value.
struct Call {
  std::string op;
  int channel;
  float value;
  bool operator==(const Call&) const = default;
};
// The recorders are free functions, so they append here; every test clears it before its passes.
std::vector<Call> g_calls;

// The third argument is dropped, so only the channel and the value are compared.
void RecordCurrent(int j, float v, float) {
  g_calls.push_back({"current", j, v});
}
void RecordTarget(int j, float v) {
  g_calls.push_back({"target", j, v});
}
void RecordSpeed(int j, float v) {
  g_calls.push_back({"speed", j, v});
}
void RecordAdvance(float now) {
  g_calls.push_back({"advance", 0, now});
}

// Puts the recorders in place of the channel operations, so each pass lists its requests instead
// of moving real channels, then runs the prelude that creates the six empty tables.
class StatePassTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ChannelOps() = {&RecordCurrent, &RecordTarget, &RecordSpeed, &RecordAdvance};
    g_calls.clear();
    // The project's usual prelude.
    RunChunk(
        "g_time_current, g_time_target, g_time_speed = {}, {}, {}\n"
        "g_time_update_current, g_time_update_target, g_time_update_speed = {}, {}, {}\n");
  }
};

// The pass calls this after applying requests; emptying the flag tables is what makes a request
// apply once (see the test below, which removes it).
const char kResetFlags[] =
    "function ResetTimeUpadtedFlags()\n"
    "  g_time_update_current, g_time_update_target, g_time_update_speed = {}, {}, {}\n"
    "end\n";

TEST_F(StatePassTest, ChannelRequestTable) {
  struct Case {
    const char* name;
    // The expected calls come from two passes at times 1 and 2.
    const char* script;  // run once before the first of two passes
    std::vector<Call> calls;
  };
  const Case cases[] = {
      {"target applied once with a reset function",
       "for j = 1, 3 do g_time_target[j] = 0 g_time_update_target[j] = 0 end\n"
       "g_time_target[3] = 10 g_time_update_target[3] = 1\n",
       {{"target", 3, 10}, {"advance", 0, 1}, {"advance", 0, 2}}},
      {"current, target and speed in this order",
       "g_time_current[1] = 4 g_time_target[1] = 6 g_time_speed[1] = 2\n"
       "g_time_update_speed[1] = 1 g_time_update_target[1] = 1 g_time_update_current[1] = 1\n",
       {{"current", 1, 4},
        {"target", 1, 6},
        {"speed", 1, 2},
        {"advance", 0, 1},
        {"advance", 0, 2}}},
      {"a flag beyond the value table reads value 0",
       "g_time_update_target[2] = 1 g_time_update_target[1] = 0",
       {{"target", 2, 0}, {"advance", 0, 1}, {"advance", 0, 2}}},
      {"flags round to nearest",
       "g_time_target = {5, 6} g_time_update_target = {0.4, 0.6}",
       {{"target", 2, 6}, {"advance", 0, 1}, {"advance", 0, 2}}},
      {"entries above 1024 are ignored",
       "for j = 1, 1030 do g_time_speed[j] = j g_time_update_speed[j] = (j > 1023) and 1 or 0 "
       "end",
       {{"speed", 1024, 1024}, {"advance", 0, 1}, {"advance", 0, 2}}},
      {"missing tables read as empty",
       "g_time_target = nil g_time_update_target = 'no table' g_time_update_speed = nil",
       {{"advance", 0, 1}, {"advance", 0, 2}}},
  };
  // SetUp runs again for each case, so the recorders, the emptied call list and the six empty
  // tables all start fresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    log.clear();
    RunChunk(kResetFlags);
    ASSERT_EQ(RunChunk(c.script), 0);
    // With the reset installed, requests show only before the first advance; the second pass adds
    // just its advance with time 2.
    SyncScriptState(1);
    SyncScriptState(2);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_TRUE(log.empty()) << log.front();
  }
}

TEST_F(StatePassTest, WithoutResetTheRequestRepeatsAndTheErrorIsLoggedOnce) {
  // With the reset function nil, the flags stay set: the same request is applied on both passes,
  // yet the failing call is logged once.
  RunChunk("g_time_current = {0, 7} g_time_update_current = {0, 1} ResetTimeUpadtedFlags = nil");
  SyncScriptState(1);
  SyncScriptState(2);
  std::vector<Call> expected = {
      {"current", 2, 7}, {"advance", 0, 1}, {"current", 2, 7}, {"advance", 0, 2}};
  EXPECT_EQ(g_calls, expected);
  EXPECT_EQ(LogCount("LUA SCRIPT ERROR:"), 1);
}

TEST_F(StatePassTest, RealChannelsMoveAndNegativeTargetsBecomeZero) {
  // Restores the real channel operations, so the targets land in the channels themselves.
  ResetChannelOps();
  ResetTimeChannels();
  RunChunk(kResetFlags);
  RunChunk("g_time_target = {0, 0, 10, -5} g_time_update_target = {0, 0, 1, 1}");
  SyncScriptState(0);
  EXPECT_EQ(TimeChannel(3).target, 10.0f);
  // The -5 request arrives as 0.
  EXPECT_EQ(TimeChannel(4).target, 0.0f);
  SyncScriptState(0.5f);
  EXPECT_GT(TimeChannel(3).current, 0.0f);  // moving toward 10 at its speed
  EXPECT_EQ(TimeChannel(3).target, 10.0f);
}

// Non-empty lines get the "LUA: " prefix, blank ones are dropped, a "%s" stays literal, and g_log
// is emptied afterwards.
TEST_F(StatePassTest, LogIsSplitIntoLinesAndEmptied) {
  RunChunk(kResetFlags);
  RunChunk("g_log = 'alpha\\n\\nbeta %s\\n'");
  SyncScriptState(0);
  EXPECT_EQ(log, (std::vector<std::string>{"LUA: alpha", "LUA: beta %s"}));
  EXPECT_EQ(GetScriptText("g_log"), "");
  log.clear();
  RunChunk("g_log = {}");
  SyncScriptState(0);
  EXPECT_TRUE(log.empty());
  RunChunk("g_log = string.rep('z', 5000)");
  SyncScriptState(0);
  ASSERT_EQ(log.size(), 1u);
  // A 5000-character log is cut to kScriptLogLimit, plus the 5 characters of the prefix.
  EXPECT_EQ(log[0].size(), 5 + kScriptLogLimit);
}

TEST_F(StatePassTest, MusicStepRunsBeforeTheChannelsAdvance) {
  RunChunk(kResetFlags);
  SetMusicStep([] { g_calls.push_back({"music", 0, 0}); });
  SyncScriptState(3);
  // The music step runs before the advance of the same pass.
  EXPECT_EQ(g_calls, (std::vector<Call>{{"music", 0, 0}, {"advance", 0, 3}}));
}

// Without a Lua state no requests are read; only the advance runs, with the given time.
TEST(StatePassNoState, OnlyAdvances) {
  CloseScriptState();
  ChannelOps() = {&RecordCurrent, &RecordTarget, &RecordSpeed, &RecordAdvance};
  g_calls.clear();
  SyncScriptState(4);
  EXPECT_EQ(g_calls, (std::vector<Call>{{"advance", 0, 4}}));
  ResetChannelOps();
}

}  // namespace
}  // namespace drux
