// operator_script - the assignment/return protocol between an operator and its script.
//
// Floats go into chunk A with "%.9g" rather than "%f": working values are copied back into the
// stored values after every evaluation, so a script that only reads a float would otherwise
// round it to six decimals once per frame. Non-finite floats are written as Lua expressions
// (1/0, -1/0, 0/0), which read back as the same kind of value.
#include "script/operator_script.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <lua.hpp>

#include "engine/operator.h"
#include "script/sandbox.h"
#include "script/script_host.h"

namespace drux {

namespace {

void AppendFormat(std::string& out, const char* fmt, auto... args) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  if (n > 0) out.append(buf, static_cast<size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}

void AppendFloat(std::string& out, float f) {
  if (std::isnan(f)) {
    out += "(0/0)";
  } else if (std::isinf(f)) {
    out += f > 0 ? "(1/0)" : "(-1/0)";
  } else {
    AppendFormat(out, "%.9g", static_cast<double>(f));
  }
}

float SlotFloat(const KOperator& op, int slot) {
  return std::bit_cast<float>(op.workingValues[slot]);
}

bool SlotInRange(const KOperator& op, const KParamDesc& p) {
  return p.slot >= 0 && p.slot + p.SlotCount() <= op.slotCount;
}

// The text as a Lua string literal. A CR LF pair and a lone LF both become the escape \n (stored
// projects expect a CR LF pair to arrive as one line feed); a lone CR stays a CR; quotes and
// backslashes are escaped, so no text can end the literal early or change the chunk.
void AppendScriptText(std::string& out, const std::string& text) {
  size_t len = strnlen(text.c_str(), text.size());
  for (size_t i = 0; i < len; ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < len && text[i + 1] == '\n') {
      out += "\\n";
      ++i;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
}

double Number(lua_State* L, int index) {
  return lua_tonumber(L, index);
}

// [SECTION] Chunk A without compiling it
//
// Chunk A differs every frame (it carries the values), so Lua would parse it anew each time,
// which is most of what a scripted operator costs. Its assignments are made directly instead,
// with the values exactly as Lua reads them back from the text: a float through "%.9g", the
// time through "%f", a text with its line breaks as the literal's escapes give them.

bool IsLuaName(std::string_view s) {
  static constexpr std::string_view kReserved[] = {
      "and", "break",    "do",     "else", "elseif", "end",   "false",
      "for", "function", "if",     "in",   "local",  "nil",   "not",
      "or",  "repeat",   "return", "then", "true",   "until", "while"};
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (s.empty() || !letter(s[0])) return false;
  for (char c : s)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  for (std::string_view r : kReserved)
    if (s == r) return false;
  return true;
}

// Whether the direct assignments do exactly what chunk A's text would: a name Lua cannot read
// makes the whole chunk a syntax error, and a time written as "nan" or "inf" reads a global.
bool AssignsDirectly(const KOperator& op, float t) {
  if (!std::isfinite(t)) return false;
  for (const KParamDesc& p : op.params)
    if (p.type != kParamPlaceholder && SlotInRange(op, p) && !IsLuaName(p.name)) return false;
  return true;
}

// NumberAsWritten of a float through "%.9g", remembered by the float's bits: most parameters
// hold the same value frame after frame, and the text round trip costs more than the rest of
// an assignment.
double FloatAsWritten(float f) {
  struct Entry {
    uint32_t bits = 0;
    double value = 0;  // of +0, which the zero bits stand for
  };
  static std::array<Entry, 1024> memo;
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  Entry& e = memo[(bits * 2654435761u) >> 22];
  if (e.bits != bits) e = {bits, NumberAsWritten(f, std::chars_format::general, 9)};
  return e.value;
}

void PushFloat(lua_State* L, float f) {
  if (std::isnan(f)) {
    // 0/0 is left to run time by Lua's compiler: the processor's own quiet NaN.
    volatile double zero = 0;
    lua_pushnumber(L, zero / zero);
  } else if (std::isinf(f)) {
    lua_pushnumber(L, f > 0 ? HUGE_VAL : -HUGE_VAL);
  } else {
    lua_pushnumber(L, FloatAsWritten(f));
  }
}

void PushText(lua_State* L, const std::string& text) {
  const size_t len = strnlen(text.c_str(), text.size());
  std::string out;
  out.reserve(len);
  for (size_t i = 0; i < len; ++i) {
    if (text[i] == '\r' && i + 1 < len && text[i + 1] == '\n') continue;  // CR LF reads as LF
    out += text[i];
  }
  lua_pushlstring(L, out.data(), out.size());
}

void PushFields(lua_State* L, std::initializer_list<const char*> keys, auto value) {
  lua_createtable(L, 0, static_cast<int>(keys.size()));
  int i = 0;
  for (const char* k : keys) {
    value(i++);
    lua_setfield(L, -2, k);
  }
}

struct KAssignment {
  const KOperator* op;
  float time;
  const std::string* scratch;
};

int AssignParameters(lua_State* L) {
  const KAssignment& a = *static_cast<const KAssignment*>(lua_touserdata(L, 1));
  const KOperator& op = *a.op;
  for (const KParamDesc& p : op.params) {
    if (p.type == kParamPlaceholder || !SlotInRange(op, p)) continue;
    switch (p.type) {
      case kParamColor: {
        const uint32_t v = op.workingValues[p.slot];
        const uint32_t parts[4] = {(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, v >> 24};
        PushFields(L, {"r", "g", "b", "a"}, [&](int i) { lua_pushnumber(L, parts[i]); });
        break;
      }
      case kParamInt:
      case kParamHiddenInt:
        lua_pushnumber(L, static_cast<int32_t>(op.workingValues[p.slot]));
        break;
      case kParamFloat:
        PushFloat(L, SlotFloat(op, p.slot));
        break;
      case kParamString:
        if (p.max == kStringText && a.scratch) {
          PushText(L, *a.scratch);
        } else {
          lua_pushnil(L);
        }
        break;
      case kParamVector:
        PushFields(L, {"x", "y", "z"}, [&](int i) { PushFloat(L, SlotFloat(op, p.slot + i)); });
        break;
      default:  // an unknown type exposes nothing
        continue;
    }
    lua_setfield(L, LUA_GLOBALSINDEX, p.name.c_str());
  }
  lua_pushnumber(L, NumberAsWritten(a.time, std::chars_format::fixed, 6));
  lua_setfield(L, LUA_GLOBALSINDEX, "time");
  return 0;
}

// Chunk B and its value count: the parameters in order, each one's fields last to first.
void BuildReadBack(const KOperator& op, KOperatorChunks& c) {
  std::string& b = c.readBack;
  b = "return ";
  for (const KParamDesc& p : op.params) {
    if (p.type == kParamPlaceholder || !SlotInRange(op, p)) continue;
    const char* n = p.name.c_str();
    switch (p.type) {
      case kParamColor:
        for (const char* f : {".a, ", ".b, ", ".g, ", ".r, "}) b.append(n).append(f);
        c.valueCount += 4;
        break;
      case kParamInt:
      case kParamHiddenInt:
      case kParamFloat:
      case kParamString:
        b.append(n).append(", ");
        c.valueCount += 1;
        break;
      case kParamVector:
        for (const char* f : {".z, ", ".y, ", ".x, "}) b.append(n).append(f);
        c.valueCount += 3;
        break;
      default:  // an unknown type exposes nothing
        break;
    }
  }
  b += "0; ";
  c.valueCount += 1;
}

std::string AssignChunk(const KOperator& op, float t, const std::string* scratch) {
  std::string a;
  for (const KParamDesc& p : op.params) {
    if (p.type == kParamPlaceholder || !SlotInRange(op, p)) continue;
    a += p.name;
    a += '=';
    switch (p.type) {
      case kParamColor: {
        uint32_t v = op.workingValues[p.slot];
        AppendFormat(a, "{[\"r\"]=%d,[\"g\"]=%d,[\"b\"]=%d,[\"a\"]=%d};", (v >> 16) & 0xFF,
                     (v >> 8) & 0xFF, v & 0xFF, v >> 24);
        break;
      }
      case kParamInt:
      case kParamHiddenInt:
        AppendFormat(a, "%d;", static_cast<int32_t>(op.workingValues[p.slot]));
        break;
      case kParamFloat:
        AppendFloat(a, SlotFloat(op, p.slot));
        a += ';';
        break;
      case kParamString:
        if (p.max == kStringText && scratch) {
          a += '"';
          AppendScriptText(a, *scratch);
          a += "\"\n";
        } else {
          a += "nil;";
        }
        break;
      case kParamVector: {
        const char* keys[3] = {"{[\"x\"]=", ",[\"y\"]=", ",[\"z\"]="};
        for (int i = 0; i < 3; ++i) {
          a += keys[i];
          AppendFloat(a, SlotFloat(op, p.slot + i));
        }
        a += "};";
        break;
      }
      default:  // an unknown type exposes nothing
        a.resize(a.size() - p.name.size() - 1);
        break;
    }
  }
  AppendFormat(a, "time=%f;", static_cast<double>(t));
  return a;
}

}  // namespace

KOperatorChunks BuildOperatorChunks(const KOperator& op, float t, const std::string* scratch) {
  KOperatorChunks c;
  c.assign = AssignChunk(op, t, scratch);
  BuildReadBack(op, c);
  return c;
}

void RunOperatorScript(KOperator& op, float t, std::string* scratch) {
  lua_State* L = ScriptState();
  if (!L || !op.workingValues) return;
  const bool direct = AssignsDirectly(op, t);
  KOperatorChunks chunks;
  if (!direct) chunks.assign = AssignChunk(op, t, scratch);
  BuildReadBack(op, chunks);
  int base = lua_gettop(L);
  const KOperatorClass* cls = op.Class();
  // An operator without a label is named by its class and position ("Box #3").
  const std::string label = op.name.empty() ? op.DiagnosticName() : op.name;
  KScriptOriginScope origin(
      KScriptOrigin::Operator(label, cls != nullptr ? std::string_view(cls->name) : "?"));

  // The protocol's own chunks are named apart from the script: an error in the read-back
  // means the script left a parameter in a form that cannot be read (Rotation = 5).
  const std::string parameters = "parameters of operator \"" + label.substr(0, 31) + "\"";
  // A failure here still lets the script run on older globals.
  if (direct) {
    KAssignment assignment{&op, t, scratch};
    RunProtected(AssignParameters, &assignment, parameters);
  } else {
    RunChunk(chunks.assign, parameters);
  }
  if (RunChunk(op.script) != 0) return;
  if (RunScript(chunks.readBack, parameters) != 0 || lua_gettop(L) - base != chunks.valueCount) {
    lua_settop(L, base);
    return;
  }

  // Read back from the top: the trailing 0 first, then the parameters last to first.
  int i = lua_gettop(L) - 1;
  auto next = [&i]() { return i--; };
  for (auto it = op.params.rbegin(); it != op.params.rend(); ++it) {
    const KParamDesc& p = *it;
    if (p.type == kParamPlaceholder || !SlotInRange(op, p)) continue;
    uint32_t* slot = &op.workingValues[p.slot];
    switch (p.type) {
      case kParamColor: {
        uint32_t r = static_cast<uint32_t>(RoundToInt64(Number(L, next()))) & 0xFF;
        uint32_t g = static_cast<uint32_t>(RoundToInt64(Number(L, next()))) & 0xFF;
        uint32_t bl = static_cast<uint32_t>(RoundToInt64(Number(L, next()))) & 0xFF;
        uint32_t al = static_cast<uint32_t>(RoundToInt64(Number(L, next()))) & 0xFF;
        *slot = (al << 24) | (r << 16) | (g << 8) | bl;
        break;
      }
      case kParamInt:
      case kParamHiddenInt:
        *slot = static_cast<uint32_t>(RoundToInt32(Number(L, next())));
        break;
      case kParamFloat:
        *slot = std::bit_cast<uint32_t>(static_cast<float>(Number(L, next())));
        break;
      case kParamString: {
        int at = next();
        if (p.max == kStringText && scratch) {
          int type = lua_type(L, at);
          if (type == LUA_TSTRING || type == LUA_TNUMBER) {
            size_t len = 0;
            const char* s = lua_tolstring(L, at, &len);
            len = strnlen(s, len);
            scratch->assign(s, len < kScriptTextLimit ? len : kScriptTextLimit);
          } else {
            *scratch = "(null)";
          }
        }
        break;
      }
      case kParamVector:
        for (int k = 0; k < 3; ++k)
          slot[k] = std::bit_cast<uint32_t>(static_cast<float>(Number(L, next())));
        break;
      default:
        break;
    }
  }
  lua_settop(L, base);
}

}  // namespace drux
