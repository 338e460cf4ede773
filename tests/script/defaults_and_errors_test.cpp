// The script vocabulary's defaults, the names chunks are loaded under, and script errors
// reported once per source and error with their counts.
#include <string>
#include <vector>

#include "engine/time_channel.h"
#include "foundation/diagnostics.h"
#include "script/compile_check.h"
#include "script/log.h"
#include "script/sandbox.h"
#include "script_fixture.h"

namespace drux {
namespace {

TEST_F(ScriptTest, AProjectWithoutScriptsRunsFramesWithoutErrors) {
  ResetTimeChannels();
  for (int frame = 0; frame < 3; ++frame) {
    PublishPlayerTime(frame / 30.0f);
    SyncScriptState(frame / 30.0f);
  }
  EXPECT_EQ(CallScriptFunction("add_msg", "DEST[0201]SRC[0100]MSG[PING]PARAM[]"), 0);
  EXPECT_TRUE(log.empty()) << log.front();
  EXPECT_EQ(GetScriptInt("#g_time_update_speed"), 1024);
  EXPECT_EQ(GetScriptInt("#music"), 4);
  EXPECT_EQ(GetScriptInt("#music[4].fft"), 16);
  EXPECT_EQ(GetScriptNumber("music[2].fft[16] + music[2].status + music[2].cmd"), 0.0);
}

TEST_F(ScriptTest, DefaultTablesCarryARequestOnceAndAProjectsOwnDefinitionsReplaceThem) {
  ResetTimeChannels();
  // A start-up script that only asks: channel 5 runs toward 10 at 2 units a second.
  ASSERT_EQ(RunChunk("g_time_target[5], g_time_speed[5] = 10, 2\n"
                     "g_time_update_target[5], g_time_update_speed[5] = 1, 1\n"),
            0);
  SyncScriptState(0);
  EXPECT_EQ(GetScriptInt("g_time_update_target[5] + g_time_update_speed[5]"), 0);
  SyncScriptState(1);
  EXPECT_FLOAT_EQ(ChannelTime(5), 2.0f);
  EXPECT_FLOAT_EQ(TimeChannel(5).target, 10.0f);

  // A project's own ResetTimeUpadtedFlags and add_msg replace the defaults.
  ASSERT_EQ(RunChunk("resets = 0 function ResetTimeUpadtedFlags() resets = resets + 1 end\n"
                     "function add_msg(m) last = m end"),
            0);
  SyncScriptState(2);
  CallScriptFunction("add_msg", "X");
  EXPECT_EQ(GetScriptInt("resets"), 1);
  EXPECT_EQ(GetScriptText("last"), "X");
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(ScriptTest, ChunksAreNamedAfterTheirScript) {
  {
    KScriptOriginScope origin(KScriptOrigin::ProjectScript(2));
    EXPECT_NE(RunChunk("x = 1\nlocal y = nil + 1"), 0);
  }
  {
    KScriptOriginScope origin(KScriptOrigin::Operator("spinner", "Set Transform"));
    EXPECT_NE(RunChunk("\n\nRotation = undefined_function()"), 0);
  }
  {
    // A label that leaves no room for the class keeps the label.
    KScriptOriginScope origin(
        KScriptOrigin::Operator("a very long operator label, 31b", "Brightness / Contrast"));
    EXPECT_NE(RunChunk("error('x')"), 0);
  }
  EXPECT_EQ(log, (std::vector<std::string>{
                     "LUA SCRIPT ERROR:project script 2:2: attempt to perform arithmetic on a nil "
                     "value",
                     "LUA SCRIPT ERROR:operator \"spinner\" (Set Transform):3: attempt to call "
                     "global 'undefined_function' (a nil value)",
                     "LUA SCRIPT ERROR:operator \"a very long operator label, 31b\":1: x"}));
}

TEST_F(ScriptTest, AnErrorIsLoggedOnceThenWithItsCountWhenItChangesOrStops) {
  KScriptOriginScope origin(KScriptOrigin::ProjectScript(1));
  const char* failing = "if broken then error('first') end if other then error('second') end";
  RunChunk("broken = true");
  for (int i = 0; i < 5; ++i) RunChunk(failing);
  RunChunk("broken = false other = true");  // this chunk is project script 1 too: it runs fine
  RunChunk(failing);
  RunChunk(failing);
  RunChunk(failing);  // the second error, three times
  RunChunk("other = false third = true");
  RunChunk("if third then error('third') end");
  RunChunk("if third then error('third') end");  // twice is no news: a start-up script runs so
  RunChunk("third = false");
  ReportRepeatedScriptErrors();
  EXPECT_EQ(log, (std::vector<std::string>{
                     "LUA SCRIPT ERROR:project script 1:1: first",
                     "scripts: repeated 5 times, then it stopped: project script 1:1: first",
                     "LUA SCRIPT ERROR:project script 1:1: second",
                     "scripts: repeated 3 times, then it stopped: project script 1:1: second",
                     "LUA SCRIPT ERROR:project script 1:1: third"}));
}

TEST_F(ScriptTest, ErrorsAreReportsWithoutALog) {
  SetMessageSink(nullptr);
  std::vector<std::string> reports;
  SetReportCopy([&](std::string_view t) { reports.emplace_back(t); });
  RunChunk("x = ");  // a syntax error: the message, but the chunk's text only in a log
  RunChunk("error('boom')");
  RunChunk("error('boom')");
  SetReportCopy(nullptr);
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "LUA SCRIPT ERROR:player chunk \"x\":1: unexpected symbol near '<eof>'\n",
                         "LUA SCRIPT ERROR:player chunk \"error\":1: boom\n"}));
}

TEST(ScriptCompiles, RunsNothingAndNamesTheScriptAndLine) {
  CloseScriptState();
  std::string error;
  EXPECT_TRUE(ScriptCompiles("x = 1\nfunction f() return x end", "project script 2", &error));
  EXPECT_TRUE(ScriptCompiles("", "project script 2", &error));
  EXPECT_FALSE(ScriptCompiles("x = 1\nif x then\n", "operator \"spin\" (Set Transform)", &error));
  EXPECT_EQ(error,
            "operator \"spin\" (Set Transform):3: 'end' expected (to close 'if' at line 2) near "
            "'<eof>'");
  EXPECT_FALSE(ScriptCompiles(std::string_view("x = \0 ignored", 13), "s", &error));
  EXPECT_EQ(error, "s:1: unexpected symbol near '<eof>'");
  EXPECT_EQ(ScriptState(), nullptr);  // nothing was run or created
}

}  // namespace
}  // namespace drux
