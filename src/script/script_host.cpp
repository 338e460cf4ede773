// script_host - the process-wide Lua state: running chunks and reading values (see the header).
#include "script/script_host.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include <lua.hpp>

#include "engine/hooks.h"
#include "foundation/crand.h"
#include "script/log.h"
#include "script/sandbox.h"

namespace drux {

namespace {

lua_State* g_state = nullptr;
float g_playerTime = 0;

// Project scripts pick fields out of messages with this; its text (including the globals it
// leaves behind as a side effect) is what the stored projects were written against.
constexpr char kExtractValueChunk[] =
    "function extract_value( str, val )\n"
    "a,b,c=string.find(str,val ..\"[\",1,true);\n"
    "d,e,f=string.find(str,\"]\",b,true);\n"
    "return  string.sub(str,b+1,e-1)\n"
    "end";

// What the player itself calls or reads, defined before a project's scripts run so that a
// project without scripts (or with scripts that leave some out) runs without script errors:
// the player time (0 until the first frame sets it, so start-up scripts may read it), four idle
// music tracks with their spectra, the time-channel tables for channels 1..1024 with
// their flags cleared, a ResetTimeUpadtedFlags that clears the flags, and an add_msg that
// ignores messages. A project that defines any of these replaces the default, as stored
// projects do.
constexpr char kDefaultsChunk[] =
    "druxtime = 0\n"
    "music = {}\n"
    "for n = 1, 4 do\n"
    "  local fft = {}\n"
    "  for i = 1, 16 do fft[i] = 0 end\n"
    "  music[n] = {cmd = 0, status = 0, fft = fft}\n"
    "end\n"
    "g_time_current, g_time_target, g_time_speed = {}, {}, {}\n"
    "g_time_update_current, g_time_update_target, g_time_update_speed = {}, {}, {}\n"
    "for j = 1, 1024 do\n"
    "  g_time_current[j], g_time_target[j], g_time_speed[j] = 0, 0, 1\n"
    "  g_time_update_current[j], g_time_update_target[j], g_time_update_speed[j] = 0, 0, 0\n"
    "end\n"
    "function ResetTimeUpadtedFlags()\n"
    "  for _, flags in ipairs({g_time_update_current, g_time_update_target,\n"
    "                          g_time_update_speed}) do\n"
    "    for j = 1, #flags do\n"
    "      if flags[j] ~= 0 then flags[j] = 0 end\n"
    "    end\n"
    "  end\n"
    "end\n"
    "function add_msg(message) end\n";

// math.random and math.randomseed as Lua 5.1 writes them, on the process-wide C-runtime
// generator (foundation/crand.h) rather than the C library's: the particle clouds draw from the
// same generator, so a script that reseeds it reproduces the same cloud.
int MathRandom(lua_State* L) {
  const lua_Number r = static_cast<lua_Number>(CRand() % kCRandMax) / kCRandMax;
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      break;
    case 1: {
      const int u = luaL_checkint(L, 1);
      luaL_argcheck(L, 1 <= u, 1, "interval is empty");
      lua_pushnumber(L, std::floor(r * u) + 1);
      break;
    }
    case 2: {
      const int l = luaL_checkint(L, 1);
      const int u = luaL_checkint(L, 2);
      luaL_argcheck(L, l <= u, 2, "interval is empty");
      lua_pushnumber(L, std::floor(r * (u - l + 1)) + l);
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
  return 1;
}

int MathRandomSeed(lua_State* L) {
  CRandSeed(static_cast<uint32_t>(luaL_checkint(L, 1)));
  return 0;
}

void RouteMathRandom(lua_State* L) {
  lua_getglobal(L, "math");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, MathRandom);
    lua_setfield(L, -2, "random");
    lua_pushcfunction(L, MathRandomSeed);
    lua_setfield(L, -2, "randomseed");
  }
  lua_pop(L, 1);
}

// Pops the error message on top of the stack and reports it for `source`; whether it was
// logged (not a repeat).
bool LogError(lua_State* L, std::string_view source) {
  size_t len = 0;
  const char* msg = lua_tolstring(L, -1, &len);
  const bool logged =
      ReportScriptError(source, msg ? std::string_view(msg, strnlen(msg, len)) : "(null)");
  lua_pop(L, 1);
  return logged;
}

// Runs "return NAME" and leaves its last result on top; false (stack restored) when the chunk
// fails or returns nothing.
bool EvaluateName(std::string_view name, int base) {
  std::string chunk = "return ";
  chunk.append(name);
  if (RunScript(chunk) != 0 || lua_gettop(g_state) <= base) {
    lua_settop(g_state, base);
    return false;
  }
  return true;
}

// The text of the value on top: a string's bytes up to its first zero, a number's text form,
// or nothing for any other value.
bool TopText(lua_State* L, std::string& out, size_t limit) {
  int type = lua_type(L, -1);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return false;
  size_t len = 0;
  const char* s = lua_tolstring(L, -1, &len);
  len = strnlen(s, len);
  out.assign(s, len < limit ? len : limit);
  return true;
}

// Compiled chunks. A project runs the same texts frame after frame (its frame script, each
// operator's script, the read-back of its parameters): a text that comes a second time under the
// same name is kept compiled in the registry until the state closes. Texts that differ every
// frame (parameter values written out) are compiled each time and only counted. Before each run
// the kept function gets the global table as its environment again, as a fresh load would (a
// script may have changed its own with setfenv).
class KChunkCache {
 public:
  // Pushes the compiled chunk, or returns luaL_loadbuffer's error (the message pushed).
  int Load(lua_State* L, std::string_view text, const std::string& name) {
    key_.assign(name).append(1, '\0').append(text);
    auto found = refs_.find(key_);
    if (found != refs_.end() && found->second != LUA_NOREF) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, found->second);
      lua_pushvalue(L, LUA_GLOBALSINDEX);
      lua_setfenv(L, -2);
      return 0;
    }
    const int rc = luaL_loadbuffer(L, text.data(), text.size(), ("=" + name).c_str());
    if (rc != 0) return rc;
    if (found != refs_.end()) {
      lua_pushvalue(L, -1);
      found->second = luaL_ref(L, LUA_REGISTRYINDEX);
    } else {
      if (refs_.size() >= kMaxTexts) Clear(L);
      refs_.emplace(key_, LUA_NOREF);
    }
    return 0;
  }
  // Forgets every text; with a state, its kept functions go back to the collector.
  void Clear(lua_State* L) {
    if (L != nullptr)
      for (const auto& [text, ref] : refs_) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    refs_.clear();
  }

 private:
  static constexpr size_t kMaxTexts = 1024;
  std::unordered_map<std::string, int> refs_;
  std::string key_;
};

KChunkCache& ChunkCache() {
  static KChunkCache cache;
  return cache;
}

// RunScript's load and call, under `name` (Lua shows "=name" as it is). A sandboxed run loads
// source text only (Lua would take a chunk that starts with its signature as precompiled).
int LoadAndCall(lua_State* L, std::string_view text, const std::string& name,
                std::span<const double> numbers = {}) {
  if (!ScriptsTrusted() && IsPrecompiledChunk(text)) {
    ReportRefusal(L, "a precompiled chunk");
    ReportScriptError(name, name + ": a precompiled chunk is refused: scripts run sandboxed");
    return LUA_ERRSYNTAX;
  }
  int rc = ChunkCache().Load(L, text, name);
  if (rc != 0) {
    // The text itself only once, and only in the log: a project script can be long.
    if (LogError(L, name)) ScriptLog("", text);
    return rc;
  }
  for (double n : numbers) lua_pushnumber(L, n);
  rc = lua_pcall(L, static_cast<int>(numbers.size()), LUA_MULTRET, 0);
  if (rc != 0) {
    LogError(L, name);
  } else {
    ReportScriptSuccess(name);
  }
  return rc;
}

// Looks up the global function named by argument 1 and calls it with argument 2, inside the
// protected call: a metamethod of the global table may run, and fail, during the lookup.
int CallGlobal(lua_State* L) {
  lua_getglobal(L, lua_tostring(L, 1));
  lua_pushvalue(L, 2);
  lua_call(L, 1, 0);
  return 0;
}

}  // namespace

int64_t RoundToInt64(double v) {
  if (std::isnan(v)) return 0;
  double r = std::nearbyint(v);
  if (r >= 9223372036854775807.0) return INT64_MAX;
  if (r <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(r);
}

int32_t RoundToInt32(double v) {
  int64_t r = RoundToInt64(v);
  if (r > INT32_MAX) return INT32_MAX;
  if (r < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(r);
}

void CreateScriptState() {
  CloseScriptState();
  g_state = luaL_newstate();
  if (!g_state) return;
  luaL_openlibs(g_state);
  RouteMathRandom(g_state);
  PrepareScriptLibraries(g_state);
  g_playerTime = 0;
  RunChunk(kExtractValueChunk);
  RunChunk(kDefaultsChunk);
}

void CloseScriptState() {
  ChunkCache().Clear(nullptr);
  if (g_state) lua_close(g_state);
  g_state = nullptr;
  ReportRepeatedScriptErrors();
}

lua_State* ScriptState() {
  return g_state;
}

namespace {

int RunText(std::string_view text, std::string_view chunkName, std::span<const double> numbers) {
  if (!g_state) return kScriptNoState;
  text = text.substr(0, strnlen(text.data(), text.size()));
  if (text.empty()) return 0;
  // The player's own chunks name themselves in refusal reports, unless a script of the
  // project is what runs them.
  std::optional<KScriptOriginScope> origin;
  if (CurrentScriptOrigin().kind == KScriptOrigin::Kind::kPlayerChunk)
    origin.emplace(KScriptOrigin::PlayerChunk(text));
  const std::string name =
      chunkName.empty() ? ScriptChunkName(CurrentScriptOrigin()) : std::string(chunkName);
  const int rc = LoadAndCall(g_state, text, name, numbers);
  FlushScriptOutput();
  return rc;
}

}  // namespace

int RunScript(std::string_view text, std::string_view chunkName) {
  return RunText(text, chunkName, {});
}

int RunChunk(std::string_view text, std::string_view chunkName) {
  return RunChunkWithNumbers(text, {}, chunkName);
}

int RunChunkWithNumbers(std::string_view text, std::span<const double> numbers,
                        std::string_view chunkName) {
  if (!g_state) return kScriptNoState;
  int base = lua_gettop(g_state);
  int rc = RunText(text, chunkName, numbers);
  lua_settop(g_state, base);
  return rc;
}

double NumberAsWritten(double v, std::chars_format format, int precision) {
  // A whole number of up to nine digits is written, and read back, exactly.
  if (v == std::trunc(v) && std::fabs(v) < 1e9) return v;
  char buf[512];
  const auto written = std::to_chars(buf, buf + sizeof buf, v, format, precision);
  double read = 0;
  std::from_chars(buf, written.ptr, read);
  return read;
}

int32_t GetScriptInt(std::string_view name) {
  if (!g_state) return -1;
  int base = lua_gettop(g_state);
  if (!EvaluateName(name, base)) return 0;
  double v = lua_tonumber(g_state, -1);
  lua_settop(g_state, base);
  // Truncation toward zero, saturated so that a huge value cannot overflow the conversion.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double GetScriptNumber(std::string_view name) {
  if (!g_state) return 0;
  int base = lua_gettop(g_state);
  if (!EvaluateName(name, base)) return 0;
  double v = lua_tonumber(g_state, -1);
  lua_settop(g_state, base);
  return v;
}

std::string GetScriptText(std::string_view name) {
  if (!g_state) return kScriptTextError;
  int base = lua_gettop(g_state);
  if (!EvaluateName(name, base)) return kScriptTextError;
  std::string out;
  if (!TopText(g_state, out, kScriptTextBuffer - 1)) out = "(null)";
  lua_settop(g_state, base);
  return out;
}

std::string GetScriptString(std::string_view name, size_t limit) {
  std::string out;
  if (!g_state) return out;
  int base = lua_gettop(g_state);
  if (!EvaluateName(name, base)) return out;
  TopText(g_state, out, limit);
  lua_settop(g_state, base);
  return out;
}

namespace {

// A protected call's outcome for `source`: its error logged, or the end of a run of errors; the
// stack back at `base`.
int ReportCall(lua_State* L, int rc, std::string_view source, int base) {
  if (rc != 0) {
    LogError(L, source);
  } else {
    ReportScriptSuccess(source);
  }
  lua_settop(L, base);
  FlushScriptOutput();
  return rc;
}

}  // namespace

int RunProtected(int (*body)(lua_State*), void* data, std::string_view chunkName) {
  if (!g_state) return kScriptNoState;
  lua_State* L = g_state;
  const int base = lua_gettop(L);
  return ReportCall(L, lua_cpcall(L, body, data), chunkName, base);
}

int CallScriptFunction(const char* function, std::string_view argument) {
  if (!g_state) return kScriptNoState;
  lua_State* L = g_state;
  KScriptOriginScope origin(KScriptOrigin::PlayerCall(function));
  int base = lua_gettop(L);
  lua_pushcfunction(L, CallGlobal);
  lua_pushstring(L, function);
  lua_pushlstring(L, argument.data(), argument.size());
  const int rc = lua_pcall(L, 2, 0, 0);
  return ReportCall(L, rc, ScriptChunkName(CurrentScriptOrigin()), base);
}

void PublishPlayerTime(float t) {
  g_playerTime = t;
  // The time as "druxtime=%f" gives it, without compiling a new text every frame.
  if (std::isfinite(t)) {
    const double v = NumberAsWritten(t, std::chars_format::fixed, 6);
    RunChunkWithNumbers("druxtime = ...", std::span(&v, 1));
  } else {
    RunChunk(PlayerTimeChunk(t));
  }
}

float PlayerTime() {
  return g_playerTime;
}

}  // namespace drux
