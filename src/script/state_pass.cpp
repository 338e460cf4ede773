// state_pass - time-channel requests, flag reset, server requests, log, music (see header).
#include "script/state_pass.h"

#include <array>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "engine/time_channel.h"
#include "script/log.h"
#include "script/message_client.h"
#include "script/script_host.h"

namespace drux {

namespace {

constexpr KChannelOps kEngineChannelOps{&SetCurrent, &SetTarget, &SetSpeed, &AdvanceChannels};

std::function<void()>& MusicStep() {
  static std::function<void()> step;
  return step;
}

// Entries 1..n of the global table `name` (n = its length, at most 1024), as numbers; a missing
// or non-numeric entry reads 0. Returns n; 0 when the name holds no table.
int ReadTable(const char* name, std::array<double, kScriptChannelCount + 1>& values) {
  lua_State* L = ScriptState();
  if (!L) return 0;
  int base = lua_gettop(L);
  std::string chunk = "return ";
  chunk += name;
  int n = 0;
  if (RunScript(chunk) == 0 && lua_gettop(L) > base && lua_istable(L, -1)) {
    size_t len = lua_objlen(L, -1);
    n = len < kScriptChannelCount ? static_cast<int>(len) : kScriptChannelCount;
    for (int j = 1; j <= n; ++j) {
      lua_rawgeti(L, -1, j);  // raw: a metamethod error here could not be caught
      values[j] = lua_tonumber(L, -1);
      lua_pop(L, 1);
    }
  }
  lua_settop(L, base);
  return n;
}

void FlushScriptLog() {
  std::string text = GetScriptString("g_log", kScriptLogLimit);
  RunChunk("g_log =\"\"");
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty()) ScriptLog("LUA: ", line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace

KChannelOps& ChannelOps() {
  static KChannelOps ops = kEngineChannelOps;
  return ops;
}

void ResetChannelOps() {
  ChannelOps() = kEngineChannelOps;
}

void SetMusicStep(std::function<void()> step) {
  MusicStep() = std::move(step);
}

void SyncScriptState(float now) {
  KChannelOps& ops = ChannelOps();
  if (ScriptState()) {
    // Values first, then flags; a value beyond its table's length counts as 0.
    static std::array<double, kScriptChannelCount + 1> current, target, speed, flags;
    int nCurrent = ReadTable("g_time_current", current);
    int nTarget = ReadTable("g_time_target", target);
    int nSpeed = ReadTable("g_time_speed", speed);
    auto value = [](const auto& table, int count, int j) {
      return static_cast<float>(j <= count ? table[j] : 0.0);
    };

    int n = ReadTable("g_time_update_current", flags);
    for (int j = 1; j <= n; ++j)
      if (RoundToInt32(flags[j]) != 0) ops.setCurrent(j, value(current, nCurrent, j), now);
    n = ReadTable("g_time_update_target", flags);
    for (int j = 1; j <= n; ++j)
      if (RoundToInt32(flags[j]) != 0) ops.setTarget(j, value(target, nTarget, j));
    n = ReadTable("g_time_update_speed", flags);
    for (int j = 1; j <= n; ++j)
      if (RoundToInt32(flags[j]) != 0) ops.setSpeed(j, value(speed, nSpeed, j));

    RunChunk("ResetTimeUpadtedFlags()");
    MessageClient().sendScriptRequests();
    FlushScriptLog();
    if (MusicStep()) MusicStep()();
  }
  ops.advance(now);
}

}  // namespace drux
