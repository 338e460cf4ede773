// compile_check - see compile_check.h.
#include "script/compile_check.h"

#include <lua.hpp>

#include <memory>
#include <string>

#include "script/sandbox.h"

namespace drux {

bool ScriptCompiles(std::string_view text, std::string_view chunkName, std::string* error) {
  // The text is cut at its first zero byte, as the player cuts it, so "ab\0cd" is checked as "ab"
  // and nothing after the zero reaches the compiler.
  text = text.substr(0, text.find('\0'));
  if (!ScriptsTrusted() && IsPrecompiledChunk(text)) {
    if (error) *error = "a precompiled chunk is refused: scripts run sandboxed";
    return false;
  }
  // A state of its own, owned by the unique_ptr and closed with lua_close on every return below.
  std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
  if (!state) {
    if (error) *error = "no memory for a script state";
    return false;
  }
  // With the "=" prefix Lua shows the name as given in its messages; the name is capped at
  // kChunkNameLimit characters.
  const std::string name = "=" + std::string(chunkName.substr(0, kChunkNameLimit));
  // luaL_loadbuffer only compiles; the chunk is never called.
  if (luaL_loadbuffer(state.get(), text.data(), text.size(), name.c_str()) == 0) return true;
  if (error) {
    const char* message = lua_tostring(state.get(), -1);
    *error = message ? message : "(no message)";
  }
  return false;
}

}  // namespace drux
