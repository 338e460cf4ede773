// Operator script protocol: chunks A and B, read-back of every parameter type, and the engine's
// evaluation with a script (persistence through the base values, one-execution texts).
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "engine/hooks.h"
#include "engine/operator.h"
#include "script/install.h"
#include "script/operator_script.h"
#include "script_fixture.h"

namespace drux {
namespace {

constexpr int kProbePosition = 250;  // outside the registered classes, so the test owns it

// One parameter of each type, in the slot layout a project file would use.
const KOperatorClass& ProbeClass() {
  static const KOperatorClass cls = [] {
    KOperatorClass c;
    c.position = kProbePosition;
    c.name = "ScriptProbe";
    c.outputKind = kOutputRender;
    c.slotCount = 9;
    auto param = [](int8_t type, int8_t slot, const char* name, uint32_t max = 0) {
      KParamDesc p;
      p.type = type;
      p.slot = slot;
      p.name = name;
      p.max = max;
      return p;
    };
    c.params = {
        param(kParamColor, 0, "Color"),      param(kParamString, 1, "Label", kStringText),
        param(kParamInt, 2, "Count", 1000),  param(kParamFloat, 3, "Amount"),
        param(kParamVector, 4, "Pos"),       param(kParamPlaceholder, 7, "Spare"),
        param(kParamHiddenInt, 8, "Hidden"),
    };
    return c;
  }();
  return cls;
}

float F(const KOperator& op, int slot) {
  return std::bit_cast<float>(op.workingValues[slot]);
}

void SetStart(KOperator& op) {
  op.workingValues[0] = 0x80402010u;
  op.workingValues[2] = 5;
  op.workingValues[3] = std::bit_cast<uint32_t>(0.1f);
  for (int i = 0; i < 3; ++i) op.workingValues[4 + i] = std::bit_cast<uint32_t>(1.0f + i);
  op.workingValues[7] = 0xDEADBEEFu;
  op.workingValues[8] = 9;
}

class OperatorScriptTest : public ScriptTest {
 protected:
  KOperator op{ProbeClass()};
  std::string scratch = "hello";
  void SetUp() override {
    ScriptTest::SetUp();
    SetStart(op);
  }
};

TEST_F(OperatorScriptTest, ChunkTexts) {
  KOperatorChunks c = BuildOperatorChunks(op, 1.5f, &scratch);
  EXPECT_EQ(c.assign,
            "Color={[\"r\"]=64,[\"g\"]=32,[\"b\"]=16,[\"a\"]=128};Label=\"hello\"\nCount=5;"
            "Amount=0.100000001;Pos={[\"x\"]=1,[\"y\"]=2,[\"z\"]=3};Hidden=9;time=1.500000;");
  EXPECT_EQ(c.readBack,
            "return Color.a, Color.b, Color.g, Color.r, Label, Count, Amount, Pos.z, Pos.y, "
            "Pos.x, Hidden, 0; ");
  EXPECT_EQ(c.valueCount, 12);
}

TEST_F(OperatorScriptTest, ReadBackTable) {
  struct Case {
    const char* script;
    std::function<void(const KOperator&, const std::string&)> check;
  };
  const Case cases[] = {
      {"Color.r = 255", [](auto& o, auto&) { EXPECT_EQ(o.workingValues[0], 0x80FF2010u); }},
      {"Color.a = 0 Color.b = 256 + 7",  // bytes keep their low 8 bits
       [](auto& o, auto&) { EXPECT_EQ(o.workingValues[0], 0x00402007u); }},
      {"Count = 2.5", [](auto& o, auto&) { EXPECT_EQ(o.workingValues[2], 2u); }},
      {"Count = 3.5", [](auto& o, auto&) { EXPECT_EQ(o.workingValues[2], 4u); }},
      {"Count = -2.5", [](auto& o, auto&) { EXPECT_EQ(int32_t(o.workingValues[2]), -2); }},
      {"Count = 1e12", [](auto& o, auto&) { EXPECT_EQ(int32_t(o.workingValues[2]), INT32_MAX); }},
      {"Count = time * 10", [](auto& o, auto&) { EXPECT_EQ(o.workingValues[2], 15u); }},
      {"Hidden = Hidden + 1", [](auto& o, auto&) { EXPECT_EQ(o.workingValues[8], 10u); }},
      {"Amount = Amount * 2", [](auto& o, auto&) { EXPECT_EQ(F(o, 3), 0.2f); }},
      {"Pos.y = 5",
       [](auto& o, auto&) {
         EXPECT_EQ(F(o, 4), 1.0f);
         EXPECT_EQ(F(o, 5), 5.0f);
         EXPECT_EQ(F(o, 6), 3.0f);
       }},
      {"Label = Label .. '!'", [](auto&, auto& s) { EXPECT_EQ(s, "hello!"); }},
      {"Label = 42", [](auto&, auto& s) { EXPECT_EQ(s, "42"); }},
      {"Label = {}", [](auto&, auto& s) { EXPECT_EQ(s, "(null)"); }},
      {"Label = string.rep('x', 20000)",
       [](auto&, auto& s) { EXPECT_EQ(s, std::string(kScriptTextLimit, 'x')); }},
      {"",
       [](auto& o, auto& s) {  // an empty script writes back what it was given
         EXPECT_EQ(o.workingValues[0], 0x80402010u);
         EXPECT_EQ(F(o, 3), 0.1f);
         EXPECT_EQ(o.workingValues[7], 0xDEADBEEFu);  // the placeholder is never touched
         EXPECT_EQ(s, "hello");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    SetStart(op);
    scratch = "hello";
    op.script = c.script;
    int base = Top();
    RunOperatorScript(op, 1.5f, &scratch);
    EXPECT_EQ(Top(), base);
    c.check(op, scratch);
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(OperatorScriptTest, FloatsSurviveManyRoundTrips) {
  // A script that only reads must not erode a float that "%f" could not represent.
  const float tiny = 1.2345678e-7f, odd = 123456.789f;
  op.script = "seen = Amount";
  for (float v : {tiny, odd, -0.0f}) {
    op.workingValues[3] = std::bit_cast<uint32_t>(v);
    for (int i = 0; i < 50; ++i) RunOperatorScript(op, 0, &scratch);
    EXPECT_EQ(op.workingValues[3], std::bit_cast<uint32_t>(v)) << v;
  }
  op.workingValues[3] = std::bit_cast<uint32_t>(INFINITY);
  RunOperatorScript(op, 0, &scratch);
  EXPECT_EQ(F(op, 3), INFINITY);
  EXPECT_TRUE(log.empty());
}

TEST_F(OperatorScriptTest, FailingScriptChangesNothing) {
  op.script = "Count = 99 Color.r = 0 Label = 'x' error('no')";
  RunOperatorScript(op, 0, &scratch);
  EXPECT_EQ(op.workingValues[2], 5u);
  EXPECT_EQ(op.workingValues[0], 0x80402010u);
  EXPECT_EQ(scratch, "hello");
  EXPECT_EQ(LogCount("LUA SCRIPT ERROR:"), 1);
}

TEST_F(OperatorScriptTest, TextLineBreaksAndQuotes) {
  // The text reaches the script as a proper string literal: a CR LF pair arrives as one line
  // feed (as stored projects expect), a lone LF as a line feed too, quotes and backslashes as
  // themselves, and nothing in it can end the literal or inject code.
  struct Case {
    std::string text, seen;
  } cases[] = {
      {"one\r\ntwo", "one\ntwo"}, {"one\ntwo", "one\ntwo"},
      {"a\"b", "a\"b"},           {"back\\slash\\", "back\\slash\\"},
      {"lone\rcr", "lone\rcr"},   {"\" Count = 9 --", "\" Count = 9 --"},
  };
  op.script = "seen = Label";
  for (const Case& c : cases) {
    scratch = c.text;
    RunOperatorScript(op, 0, &scratch);
    EXPECT_EQ(GetScriptText("seen"), c.seen) << c.text;
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(op.workingValues[2], 5u);
}

// What a global holds, to the bit: numbers by their bytes, tables field by field in the order
// pairs() walks them, strings as they are.
std::string Describe(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER: {
      // Lua's compiler merges a -0 constant with an earlier 0 of the same chunk, so the text
      // gives a zero either sign: the sign of a zero is not compared.
      const double v = lua_tonumber(L, index) == 0 ? 0.0 : lua_tonumber(L, index);
      uint64_t bits = 0;
      std::memcpy(&bits, &v, sizeof bits);
      return "n" + std::to_string(bits);
    }
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, index, &len);
      return "s[" + std::string(s, len) + "]";
    }
    case LUA_TTABLE: {
      std::string out = "{";
      const int t = lua_gettop(L) + (index < 0 ? index + 1 : 0);
      lua_pushnil(L);
      while (lua_next(L, index < 0 ? t : index) != 0) {
        out += lua_tostring(L, -2);
        out += '=' + Describe(L, -1) + ' ';
        lua_pop(L, 1);
      }
      return out + "}";
    }
    default:
      return lua_typename(L, lua_type(L, index));
  }
}

std::string Globals(const KOperator& op) {
  lua_State* L = ScriptState();
  std::string out;
  for (const KParamDesc& p : op.params) {
    lua_getglobal(L, p.name.c_str());
    out += p.name + ":" + Describe(L, -1) + "\n";
    lua_pop(L, 1);
  }
  lua_getglobal(L, "time");
  out += "time:" + Describe(L, -1);
  lua_pop(L, 1);
  return out;
}

// Chunk A is not compiled frame after frame: its assignments are made directly. The globals
// they leave must be exactly those its text leaves when Lua runs it.
TEST_F(OperatorScriptTest, DirectAssignmentsEqualTheChunkText) {
  struct Case {
    float amount, x;
    uint32_t color;
    int32_t count;
    float time;
    std::string text;
  } cases[] = {
      {0.1f, 1e-45f, 0x80402010u, 5, 1.5f, "hello"},
      {NAN, INFINITY, 0, -2147483647 - 1, 0, "one\r\ntwo\nthree\rfour \"q\" \\ end"},
      {-INFINITY, 3.4028235e38f, 0xFFFFFFFFu, INT32_MAX, 1e10f, std::string("cut\0here", 8)},
      {123456.789f, -1.17549435e-38f, 0x00FF00FFu, -7, 123.4567891f, ""},
      {1.2345678e-7f, 16777217.0f, 0x7F000001u, 0, -0.0000004f, "\r\n"},
  };
  op.script = "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetStart(op);
    op.workingValues[3] = std::bit_cast<uint32_t>(c.amount);
    op.workingValues[4] = std::bit_cast<uint32_t>(c.x);
    op.workingValues[0] = c.color;
    op.workingValues[2] = static_cast<uint32_t>(c.count);
    scratch = c.text;
    CreateScriptState();
    ASSERT_EQ(RunChunk(BuildOperatorChunks(op, c.time, &scratch).assign), 0);
    const std::string fromText = Globals(op);
    CreateScriptState();
    RunOperatorScript(op, c.time, &scratch);
    EXPECT_EQ(Globals(op), fromText);
  }
  EXPECT_TRUE(log.empty());
}

// A parameter name Lua cannot read makes chunk A a syntax error, as it always did: nothing of it
// is assigned, the error is logged, and the script still runs on the globals it had (the
// read-back, which names the parameter too, then fails as well and changes nothing).
TEST_F(OperatorScriptTest, AnUnreadableNameFailsTheWholeChunk) {
  static const KOperatorClass cls = [] {
    KOperatorClass c = ProbeClass();
    c.params[3].name = "Two words";
    return c;
  }();
  KOperator odd(cls);
  SetStart(odd);
  odd.script = "seen = type(Count)";
  RunOperatorScript(odd, 0, &scratch);
  EXPECT_EQ(GetScriptText("seen"), "nil");
  ASSERT_EQ(LogCount("LUA SCRIPT ERROR:"), 2);
  EXPECT_NE(log[0].find("parameters of operator"), std::string::npos) << log[0];
  EXPECT_EQ(odd.workingValues[2], 5u);
}

TEST_F(OperatorScriptTest, FileAndCodeStringsAreNilAndIgnored) {
  static const KOperatorClass cls = [] {
    KOperatorClass c = ProbeClass();
    c.params[1].max = kStringCode;
    return c;
  }();
  KOperator code(cls);
  SetStart(code);
  code.script = "kind = type(Label) Label = 'ignored' Count = 6";
  std::string s = "source";
  RunOperatorScript(code, 0, &s);
  EXPECT_EQ(GetScriptText("kind"), "nil");
  EXPECT_EQ(s, "source");
  EXPECT_EQ(code.workingValues[2], 6u);
}

// Through the engine: values written by a script persist, a written text lasts one execution.
class ScriptedEvaluationTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    InstallScriptHooks();
  }
  void TearDown() override {
    EngineHooks() = KEngineHooks{};
    ScriptTest::TearDown();
  }
};

TEST_F(ScriptedEvaluationTest, BlurXDoublesOnEveryEvaluation) {
  const KOperatorClass& blur = ClassTable()[FindClass("Blur")];
  ASSERT_EQ(blur.name, "Blur");
  KOperator op(blur);
  op.SetBaseInt(0, 3);
  op.scriptEnabled = true;
  op.script = "X = X * 2";
  op.UpdateAnimated();
  for (int32_t expected : {6, 12, 24}) {
    op.EvaluateIfNeeded();
    EXPECT_EQ(op.BaseInt(0), expected);
  }
}

std::string g_seenText;
void RecordText() {
  g_seenText = std::string(ExecContext().String());
}

TEST_F(ScriptedEvaluationTest, ScriptTextIsSeenByOneExecutionOnly) {
  const KExecuteRoutine saved = ReplaceExecuteRoutine(kProbePosition, &RecordText);
  KOperator op(ProbeClass());
  op.SetBaseString("base");
  op.scriptEnabled = true;
  op.script = "if Label == 'base' then Label = 'from script' end";
  op.UpdateAnimated();
  op.EvaluateIfNeeded();
  EXPECT_EQ(g_seenText, "from script");
  EXPECT_EQ(op.BaseString(), "base");
  op.script = "n = (n or 0) + 1";
  op.EvaluateIfNeeded();
  EXPECT_EQ(g_seenText, "base");
  ReplaceExecuteRoutine(kProbePosition, saved);
}

}  // namespace
}  // namespace drux
