// Script host: chunks, getters, error logging, extract_value, stack discipline, no-state rules.
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "script_fixture.h"

namespace drux {
namespace {

TEST(ScriptHostNoState, EveryOperationReportsFailure) {
  CloseScriptState();
  EXPECT_EQ(RunScript("x=1"), kScriptNoState);
  EXPECT_EQ(RunChunk("x=1"), kScriptNoState);
  EXPECT_EQ(GetScriptInt("x"), -1);
  EXPECT_EQ(GetScriptNumber("x"), 0.0);
  EXPECT_EQ(GetScriptText("x"), kScriptTextError);
  EXPECT_EQ(CallScriptFunction("add_msg", "A"), kScriptNoState);
}

TEST_F(ScriptTest, RunScriptKeepsReturnedValuesRunChunkRestoresTheStack) {
  int base = Top();
  EXPECT_EQ(RunScript("return 1, 2"), 0);
  EXPECT_EQ(Top(), base + 2);
  lua_settop(ScriptState(), base);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(RunChunk("return 1, 2, 3"), 0);
  EXPECT_EQ(Top(), base);
  EXPECT_EQ(RunScript(std::string_view("x=5\0x=6", 7)), 0);  // ends at the first zero byte
  EXPECT_EQ(GetScriptInt("x"), 5);
  EXPECT_EQ(RunScript(""), 0);
}

// Texts that come again are kept compiled: each run must still behave as a fresh load, with
// the global table as its environment whatever an earlier run did to its own, and a failing text
// must fail every time.
TEST_F(ScriptTest, ARepeatedChunkRunsAsIfLoadedAfresh) {
  const char* chunk = "n = (n or 0) + 1\nif n == 2 then setfenv(1, {}) end\nreturn n";
  for (int run = 1; run <= 4; ++run) {
    ASSERT_EQ(RunChunk(chunk), 0);
    EXPECT_EQ(GetScriptInt("n"), run);
  }
  const std::string varying = "v = ";
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(RunChunk(varying + std::to_string(i)), 0);
  EXPECT_EQ(GetScriptInt("v"), 2999);
  ASSERT_EQ(RunChunk(chunk), 0);
  EXPECT_EQ(GetScriptInt("n"), 5);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(RunScript("x = ("), LUA_ERRSYNTAX);
  EXPECT_EQ(log.size(), 2u) << "the message and the text, once (repeats are counted)";
}

// A value that changes every frame goes in as the chunk's argument: the script must see the
// number the written-out value would have given it (printf's text, read back as Lua reads a
// numeral), and a run that fails must fail as the chunk would.
TEST_F(ScriptTest, NumbersGoInAsTheyWouldBeWritten) {
  const double values[] = {0.1,        -2.5e-7, 123456.7890123, 1e15 + 0.3, 3.4028234663852886e38,
                           -0.0000004, 42,      7.25e-300};
  for (double v : values) {
    for (auto [format, text] : {std::pair{std::chars_format::fixed, "%.6f"},
                                std::pair{std::chars_format::general, "%.9g"}}) {
      char written[512];
      std::snprintf(written, sizeof written, text, v);
      const double want = std::strtod(written, nullptr);
      const double got = NumberAsWritten(v, format, format == std::chars_format::fixed ? 6 : 9);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << written;
    }
    ASSERT_EQ(RunChunkWithNumbers("t = {} t.a, t.b = ...", std::array{v, -v}), 0);
    EXPECT_EQ(GetScriptNumber("t.a"), v);
    EXPECT_EQ(GetScriptNumber("t.b"), -v);
  }
  EXPECT_NE(RunChunkWithNumbers("missing.field = ...", std::array{1.0}), 0);
  EXPECT_EQ(LogCount("LUA SCRIPT ERROR:"), 1);
}

TEST_F(ScriptTest, LoadErrorLogsMessageThenChunkVerbatim) {
  int base = Top();
  const char* chunk = "x = %s%n%d (";
  EXPECT_EQ(RunScript(chunk), LUA_ERRSYNTAX);
  EXPECT_EQ(Top(), base);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].starts_with("LUA SCRIPT ERROR:player chunk \"x\":1:")) << log[0];
  EXPECT_EQ(log[1], chunk);  // logged as text, never as a format
}

TEST_F(ScriptTest, RuntimeErrorLogsOnceAndLeavesStack) {
  int base = Top();
  EXPECT_EQ(RunScript("error('boom %s')"), LUA_ERRRUN);
  EXPECT_EQ(Top(), base);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "LUA SCRIPT ERROR:player chunk \"error\":1: boom %s");
}

TEST_F(ScriptTest, Getters) {
  RunChunk("i=7.9 n=-7.9 big=1e300 s='abc' ns='12' t={} f=2.5 long=string.rep('y', 5000)");
  struct {
    const char* name;
    int32_t asInt;
    double asNumber;
    const char* asText;
  } cases[] = {
      {"i", 7, 7.9, "7.9"},
      {"n", -7, -7.9, "-7.9"},
      {"big", INT32_MAX, 1e300, "1e+300"},
      {"s", 0, 0, "abc"},
      {"ns", 12, 12, "12"},
      {"t", 0, 0, "(null)"},
      {"undefined", 0, 0, "(null)"},
      {"f", 2, 2.5, "2.5"},
      {"syntax error (", 0, 0, kScriptTextError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int base = Top();
    EXPECT_EQ(GetScriptInt(c.name), c.asInt);
    EXPECT_EQ(GetScriptNumber(c.name), c.asNumber);
    EXPECT_EQ(GetScriptText(c.name), c.asText);
    EXPECT_EQ(Top(), base);
  }
  EXPECT_EQ(GetScriptText("long"), std::string(3999, 'y'));
}

TEST_F(ScriptTest, ExtractValue) {
  struct {
    const char* message;
    const char* key;
    const char* value;
  } cases[] = {
      {"DEST[0201]SRC[0903]MSG[PING]PARAM[]", "MSG", "PING"},
      {"DEST[0201]SRC[0903]MSG[X]PARAM[MODE[TAP]F0[1]]", "PARAM", "MODE[TAP"},
      {"DEST[0201]SRC[0903]MSG[X]PARAM[MODE[TAP]F0[1]]", "F0", "1"},
      {"PARAM[]", "PARAM", ""},
  };
  for (const auto& c : cases) {
    lua_State* L = ScriptState();
    int base = Top();
    lua_getglobal(L, "extract_value");
    lua_pushstring(L, c.message);
    lua_pushstring(L, c.key);
    ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), c.value) << c.message;
    lua_settop(L, base);
  }
  EXPECT_EQ(GetScriptInt("b"), 6);  // side effect: the globals a..f of the last call
}

TEST_F(ScriptTest, PlayerTimeIsPublished) {
  EXPECT_EQ(PlayerTime(), 0.0f);
  PublishPlayerTime(1.25f);
  EXPECT_EQ(PlayerTime(), 1.25f);
  EXPECT_EQ(GetScriptNumber("druxtime"), 1.25);
  PublishPlayerTime(0.1f);  // as "%f" writes it: six decimals
  EXPECT_EQ(GetScriptNumber("druxtime"), 0.1);
}

TEST_F(ScriptTest, ForeignTextReachesAddMsgAsDataOnly) {
  RunChunk("got = {} function add_msg(m) got[#got+1] = m end");
  const std::string evil = "\"..os.exit(3)..\"\\\n]]";
  int base = Top();
  EXPECT_EQ(CallScriptFunction("add_msg", evil), 0);
  EXPECT_EQ(Top(), base);
  EXPECT_EQ(GetScriptText("got[1]"), evil);

  RunChunk("function add_msg(m) error('bad ' .. m) end");
  EXPECT_EQ(CallScriptFunction("add_msg", "%s%n"), LUA_ERRRUN);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "LUA SCRIPT ERROR:player chunk \"function add_msg\":1: bad %s%n");
  RunChunk("add_msg = nil");
  EXPECT_NE(CallScriptFunction("add_msg", "A"), 0);
  EXPECT_EQ(Top(), base);
}

// The lookup of the function may run a metamethod of the global table; its error is a script
// error like any other, not one outside a protected call (which would end the process).
TEST_F(ScriptTest, AFailingLookupOfTheFunctionIsAScriptError) {
  RunChunk("add_msg = nil setmetatable(_G, {__index = function(t, k) error('no ' .. k) end})");
  int base = Top();
  EXPECT_EQ(CallScriptFunction("add_msg", "A"), LUA_ERRRUN);
  EXPECT_EQ(Top(), base);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "LUA SCRIPT ERROR:player chunk \"add_msg\":1: no add_msg");
}

TEST(ScriptRounding, NearestTiesToEvenSaturated) {
  struct {
    double in;
    int32_t out;
  } cases[] = {{2.5, 2},          {3.5, 4},           {-2.5, -2}, {-3.5, -4}, {0.49, 0}, {1.5, 2},
               {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, 0},   {-0.5, 0},  {7.51, 8}};
  for (const auto& c : cases) EXPECT_EQ(RoundToInt32(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace drux
