// sandbox - the sandboxed standard libraries and the refusal reports (see sandbox.h).
//
// What is closed, and why (Lua 5.1):
// - Programs, writes, the environment, the process: os.execute, os.exit, os.remove, os.rename,
//   os.tmpname, os.getenv, io.popen, io.tmpfile, io.output to a file, io.open in any mode but
//   "r" and "rb". os.setlocale may read the locale but not set it: the player writes numbers
//   into chunks with printf, and another decimal mark would change what every chunk means.
// - Native code: package.loadlib and the C loaders of require. Lua modules still load, as
//   source and only from the folders a script may read.
// - Precompiled chunks: load, loadstring, loadfile, dofile and require take source text only.
//   Lua 5.1 runs bytecode unverified, and hand-made bytecode reads and writes memory at will.
// - The debug library (its traceback stays, for xpcall handlers): it reaches upvalues, the
//   registry, the metatables of every type and the hooks.
// - __gc metamethods: a finalizer runs at whatever allocation starts a collection, also inside
//   the player's own calls outside a protected call, where an error ends the process. Only
//   userdata have them in 5.1, so newproxy is refused and getmetatable returns nothing for a
//   value that is no table: the string metatable and the file handles' one stay out of reach
//   (the string one is also what `("x"):rep` goes through).
// - collectgarbage "stop", "setpause" and "setstepmul": they let memory grow without bound.
// - setfenv(0, t): it would swap the global table of the state, which is where the player
//   reads its vocabulary. getfenv stays as it is: it gives the thread's globals for a C
//   function, and every Lua function here runs on those same globals.
//
// The C functions below raise errors with lua_error, which unwinds with longjmp: no C++ object
// that owns memory is alive in a frame when a Lua call in it may raise.
#include "script/sandbox.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <lua.hpp>

#include "script/log.h"
#include "script/state_pass.h"

namespace drux {

namespace {

namespace fs = std::filesystem;

constexpr char kWhy[] = "scripts run sandboxed (druxplay --trust-scripts allows it)";
constexpr size_t kReportLimit = 256;  // distinct reports per script state; then one last line

constexpr KRefusedName kAlwaysRefused[] = {
    {"os", "execute"},      {"os", "exit"},   {"os", "remove"}, {"os", "rename"},
    {"os", "tmpname"},      {"os", "getenv"}, {"io", "popen"},  {"io", "tmpfile"},
    {"package", "loadlib"}, {"", "newproxy"},
};

// Functions whose failure is nil and a message; the rest fail with a Lua error.
bool FailsWithNil(std::string_view table, std::string_view field) {
  return (table == "os" && (field == "remove" || field == "rename" || field == "getenv")) ||
         (table == "io" && (field == "popen" || field == "tmpfile")) ||
         (table == "package" && field == "loadlib");
}

struct KSandboxState {
  bool trusted = false;
  std::string projectFolder;  // canonical; empty: none
  KScriptOrigin origin;
  std::set<std::string> reported;
  std::string pendingOutput;  // io.write text after the last line end
};

KSandboxState& Sandbox() {
  static KSandboxState state;
  return state;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Reports and output
// ---------------------------------------------------------------------------------------------

// The line of the Lua function that called the running C function; 0 when there is none.
int CallerLine(lua_State* L) {
  lua_Debug ar;
  if (lua_getstack(L, 1, &ar) == 0 || lua_getinfo(L, "l", &ar) == 0) return 0;
  return ar.currentline > 0 ? ar.currentline : 0;
}

void EmitOutputLines(bool all) {
  std::string& pending = Sandbox().pendingOutput;
  size_t start = 0;
  for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
    ScriptLog("LUA: ", std::string_view(pending).substr(start, end - start));
  }
  pending.erase(0, start);
  if (!pending.empty() && (all || pending.size() > kScriptLogLimit)) {
    ScriptLog("LUA: ", pending);
    pending.clear();
  }
}

// Reports, then pushes nil and "FUNCTION is refused (DETAIL): scripts run sandboxed ...".
int RefuseWithNil(lua_State* L, const char* function, const char* detail) {
  ReportRefusal(L, function, detail);
  lua_pushnil(L);
  if (*detail != '\0') {
    lua_pushfstring(L, "%s is refused (%s): %s", function, detail, kWhy);
  } else {
    lua_pushfstring(L, "%s is refused: %s", function, kWhy);
  }
  return 2;
}

int RefuseWithError(lua_State* L, const char* function, const char* detail) {
  ReportRefusal(L, function, detail);
  if (*detail != '\0') return luaL_error(L, "%s is refused (%s): %s", function, detail, kWhy);
  return luaL_error(L, "%s is refused: %s", function, kWhy);
}

// A function refused whatever its arguments: upvalue 1 its name, upvalue 2 true when it fails
// with nil and a message.
int RefusedFunction(lua_State* L) {
  const char* name = lua_tostring(L, lua_upvalueindex(1));
  if (lua_toboolean(L, lua_upvalueindex(2))) return RefuseWithNil(L, name, "");
  return RefuseWithError(L, name, "");
}

void PushRefused(lua_State* L, const char* fullName, bool withNil) {
  lua_pushstring(L, fullName);
  lua_pushboolean(L, withNil ? 1 : 0);
  lua_pushcclosure(L, RefusedFunction, 2);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Where a script may read
// ---------------------------------------------------------------------------------------------

bool IsUnder(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  if (folder == "/") return true;
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// The canonical form of `path` when it lies under the project's folder or the working
// directory (symbolic links followed, so a link cannot lead out); empty otherwise.
std::string ReadablePath(const char* path) {
  std::error_code ec;
  if (*path == '\0') return {};
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return {};
  const std::string text = resolved.string();
  const std::string cwd = fs::weakly_canonical(fs::current_path(ec), ec).string();
  if (!ec && IsUnder(text, cwd)) return text;
  if (IsUnder(text, Sandbox().projectFolder)) return text;
  return {};
}

// Pushes the readable form of the string at `arg` and returns true, or reports the refusal of
// `function` and pushes the message.
bool PushReadablePath(lua_State* L, int arg, const char* function) {
  const char* path = luaL_checkstring(L, arg);
  bool ok;
  {
    const std::string readable = ReadablePath(path);
    ok = !readable.empty();
    if (ok) lua_pushlstring(L, readable.data(), readable.size());
  }
  if (ok) return true;
  ReportRefusal(L, function, "outside the project's folder and the working directory");
  lua_pushfstring(L, "%s: '%s' is outside the project's folder and the working directory: %s",
                  function, path, kWhy);
  return false;
}

// Calls the real function (upvalue 1) with the arguments now on the stack; returns its results.
int CallReal(lua_State* L) {
  const int args = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, args, LUA_MULTRET);
  return lua_gettop(L);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] io
// ---------------------------------------------------------------------------------------------

int SandboxIoOpen(lua_State* L) {
  luaL_checkstring(L, 1);
  const char* mode = luaL_optstring(L, 2, "r");
  if (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0) {
    lua_pushfstring(L, "writing, mode '%s'", mode);
    return RefuseWithNil(L, "io.open", lua_tostring(L, -1));
  }
  if (!PushReadablePath(L, 1, "io.open")) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  lua_replace(L, 1);
  lua_settop(L, 1);
  lua_pushstring(L, mode);
  return CallReal(L);
}

// io.lines and io.input: a file name must be readable; a handle or nothing passes.
int SandboxIoReadName(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) {
    const char* function = lua_tostring(L, lua_upvalueindex(2));
    if (!PushReadablePath(L, 1, function)) return lua_error(L);
    lua_replace(L, 1);
  }
  return CallReal(L);
}

int SandboxIoOutput(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) return RefuseWithError(L, "io.output", "to a file");
  return CallReal(L);
}

void AppendOutput(lua_State* L, int from, int to, const char* separator, bool lineEnd) {
  for (int i = from; i <= to; ++i) {
    size_t len = 0;
    const char* s = lua_tolstring(L, i, &len);
    if (s == nullptr) continue;
    if (i > from) Sandbox().pendingOutput += separator;
    Sandbox().pendingOutput.append(s, len);
  }
  if (lineEnd) Sandbox().pendingOutput += '\n';
  EmitOutputLines(false);
}

int SandboxIoWrite(lua_State* L) {
  const int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) luaL_checklstring(L, i, nullptr);  // numbers become text
  AppendOutput(L, 1, n, "", false);
  lua_pushboolean(L, 1);
  return 1;
}

// print as Lua writes it (tostring on every argument, tabs between), into the log.
int SandboxPrint(lua_State* L) {
  const int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, n + 1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (lua_tostring(L, -1) == nullptr)
      return luaL_error(L, "'tostring' must return a string to 'print'");
  }
  AppendOutput(L, n + 2, 2 * n + 1, "\t", true);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] os and the base library
// ---------------------------------------------------------------------------------------------

int SandboxSetlocale(lua_State* L) {
  if (!lua_isnoneornil(L, 1)) return RefuseWithNil(L, "os.setlocale", "setting the locale");
  return CallReal(L);
}

int SandboxCollectgarbage(lua_State* L) {
  const char* option = luaL_optstring(L, 1, "collect");
  for (const char* refused : {"stop", "setpause", "setstepmul"}) {
    if (std::strcmp(option, refused) == 0) {
      lua_pushfstring(L, "option '%s'", option);
      return RefuseWithError(L, "collectgarbage", lua_tostring(L, -1));
    }
  }
  return CallReal(L);
}

// setfenv as Lua 5.1 writes it, less level 0. It cannot call the real one: a level counts
// the functions on the stack, and a wrapper would be one of them.
int SandboxSetfenv(lua_State* L) {
  luaL_checktype(L, 2, LUA_TTABLE);
  if (lua_isnumber(L, 1) && lua_tonumber(L, 1) == 0)
    return RefuseWithError(L, "setfenv", "level 0, the global table");
  if (lua_isfunction(L, 1)) {
    lua_pushvalue(L, 1);
  } else {
    const int level = luaL_checkint(L, 1);
    luaL_argcheck(L, level >= 0, 1, "level must be non-negative");
    lua_Debug ar;
    if (lua_getstack(L, level, &ar) == 0) luaL_argerror(L, 1, "invalid level");
    lua_getinfo(L, "f", &ar);
    if (lua_isnil(L, -1)) luaL_error(L, "no function environment for tail call at level %d", level);
  }
  lua_pushvalue(L, 2);
  if (lua_iscfunction(L, -2) || lua_setfenv(L, -2) == 0)
    luaL_error(L, "'setfenv' cannot change environment of given object");
  return 1;
}

int SandboxGetmetatable(lua_State* L) {
  luaL_checkany(L, 1);
  if (!lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  if (!lua_istable(L, 1)) {
    lua_pushfstring(L, "of a %s", luaL_typename(L, 1));
    ReportRefusal(L, "getmetatable", lua_tostring(L, -1));
    lua_pushnil(L);
    return 1;
  }
  luaL_getmetafield(L, 1, "__metatable");
  return 1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Loading chunks: source text only
// ---------------------------------------------------------------------------------------------

// Pushes nil under the message on top (Lua's load_aux) unless status is 0.
int LoadResult(lua_State* L, int status) {
  if (status == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int RefusePrecompiled(lua_State* L, const char* function) {
  ReportRefusal(L, function, "a precompiled chunk");
  lua_pushfstring(L, "%s is refused (a precompiled chunk): %s", function, kWhy);
  return LUA_ERRSYNTAX;
}

// Loads the text on top of the stack, which it replaces with the chunk (0) or a message.
int LoadTopAsSource(lua_State* L, const char* function, const char* chunkName) {
  size_t len = 0;
  const char* text = lua_tolstring(L, -1, &len);
  if (IsPrecompiledChunk({text, len})) {
    lua_pop(L, 1);
    return RefusePrecompiled(L, function);
  }
  const int status = luaL_loadbuffer(L, text, len, chunkName);
  lua_remove(L, -2);
  return status;
}

int SandboxLoadstring(lua_State* L) {
  size_t len = 0;
  const char* text = luaL_checklstring(L, 1, &len);
  const char* chunkName = luaL_optstring(L, 2, text);
  lua_pushvalue(L, 1);
  return LoadResult(L, LoadTopAsSource(L, "loadstring", chunkName));
}

int SandboxLoad(lua_State* L) {
  const char* chunkName = luaL_optstring(L, 2, "=(load)");
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, 2);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (;;) {
    lua_pushvalue(L, 1);
    if (lua_pcall(L, 0, 1, 0) != 0) {
      lua_replace(L, 2);
      lua_settop(L, 2);
      return LoadResult(L, LUA_ERRRUN);
    }
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    if (!lua_isstring(L, -1)) {
      lua_settop(L, 2);
      lua_pushliteral(L, "reader function must return a string");
      return LoadResult(L, LUA_ERRRUN);
    }
    if (lua_objlen(L, -1) == 0) {
      lua_pop(L, 1);
      break;
    }
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  return LoadResult(L, LoadTopAsSource(L, "load", chunkName));
}

// luaL_loadfile for source text only: the chunk on top and 0, or a message on top.
int LoadSourceFile(lua_State* L, const char* function, const char* fileName) {
  if (fileName == nullptr) {
    ReportRefusal(L, function, "standard input");
    lua_pushfstring(L, "%s is refused (standard input): %s", function, kWhy);
    return LUA_ERRFILE;
  }
  lua_pushstring(L, fileName);
  const int nameAt = lua_gettop(L);
  if (!PushReadablePath(L, nameAt, function)) {
    lua_remove(L, nameAt);
    return LUA_ERRFILE;
  }
  std::FILE* file = std::fopen(lua_tostring(L, -1), "rb");
  lua_settop(L, nameAt - 1);
  if (file == nullptr) {
    lua_pushfstring(L, "cannot open %s: %s", fileName, std::strerror(errno));
    return LUA_ERRFILE;
  }
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  size_t n;
  do {
    n = std::fread(luaL_prepbuffer(&b), 1, LUAL_BUFFERSIZE, file);
    luaL_addsize(&b, n);
  } while (n == LUAL_BUFFERSIZE);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  luaL_pushresult(&b);
  if (failed) {
    lua_pop(L, 1);
    lua_pushfstring(L, "cannot read %s", fileName);
    return LUA_ERRFILE;
  }
  // Like Lua, skip a first line that starts with '#' (keeping its line end, so that lines count
  // the same) and look for the signature of a precompiled chunk after it too.
  size_t len = 0;
  const char* text = lua_tolstring(L, -1, &len);
  size_t skip = 0, signatureAt = 0;
  if (len > 0 && text[0] == '#') {
    const void* end = std::memchr(text, '\n', len);
    skip = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : len;
    signatureAt = skip < len ? skip + 1 : len;
  }
  if (IsPrecompiledChunk({text + signatureAt, len - signatureAt})) {
    lua_pop(L, 1);
    return RefusePrecompiled(L, function);
  }
  lua_pushfstring(L, "@%s", fileName);
  const int status = luaL_loadbuffer(L, text + skip, len - skip, lua_tostring(L, -1));
  lua_replace(L, -3);  // the chunk or message where the text was
  lua_pop(L, 1);
  return status;
}

int SandboxLoadfile(lua_State* L) {
  const char* fileName = luaL_optstring(L, 1, nullptr);
  return LoadResult(L, LoadSourceFile(L, "loadfile", fileName));
}

int SandboxDofile(lua_State* L) {
  const char* fileName = luaL_optstring(L, 1, nullptr);
  const int n = lua_gettop(L);
  if (LoadSourceFile(L, "dofile", fileName) != 0) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - n;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] require
// ---------------------------------------------------------------------------------------------

// For each template of the path string at upvalue 1's field `field`, with '?' replaced by the
// module name (dots as folders): calls visit(L, fileName) with the file name on top of the
// stack until it returns true. Returns whether one did.
template <typename Visit>
bool ForEachModuleFile(lua_State* L, const char* field, Visit visit) {
  const char* name = luaL_gsub(L, luaL_checkstring(L, 1), ".", "/");
  lua_getfield(L, lua_upvalueindex(1), field);
  const char* path = lua_tostring(L, -1);
  if (path == nullptr) luaL_error(L, "'package.%s' must be a string", field);
  const int base = lua_gettop(L);
  for (const char* p = path; *p != '\0';) {
    while (*p == ';') ++p;
    if (*p == '\0') break;
    const char* end = std::strchr(p, ';');
    if (end == nullptr) end = p + std::strlen(p);
    lua_pushlstring(L, p, static_cast<size_t>(end - p));
    luaL_gsub(L, lua_tostring(L, -1), "?", name);
    lua_remove(L, -2);
    if (visit(L, lua_tostring(L, -1))) return true;
    lua_settop(L, base);
    p = end;
  }
  return false;
}

bool IsReadableFile(const char* fileName) {
  std::FILE* f = std::fopen(fileName, "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// Lua modules: source files under the folders a script may read. Returns the chunk, or the
// files it looked for (Lua's loader_Lua).
int SandboxLuaLoader(lua_State* L) {
  lua_settop(L, 1);
  lua_pushliteral(L, "");  // 2: what was tried, built up as a string
  const bool found = ForEachModuleFile(L, "path", [](lua_State* L, const char* fileName) {
    const bool readable = !ReadablePath(fileName).empty();
    if (readable && IsReadableFile(fileName)) return true;
    lua_pushvalue(L, 2);
    lua_pushfstring(L,
                    readable ? "\n\tno file '%s'"
                             : "\n\tnot searched: '%s' (outside the "
                               "project's folder and the working "
                               "directory)",
                    fileName);
    lua_concat(L, 2);
    lua_replace(L, 2);
    return false;
  });
  if (!found) {
    lua_settop(L, 2);
    return 1;
  }
  const char* fileName = lua_tostring(L, -1);
  if (LoadSourceFile(L, "require", fileName) != 0) {
    luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), fileName,
               lua_tostring(L, -1));
  }
  return 1;
}

// Native modules are never loaded; one that is there is named in the refusal.
int SandboxNativeLoader(lua_State* L) {
  lua_settop(L, 1);
  const bool found = ForEachModuleFile(L, "cpath", [](lua_State*, const char* fileName) {
    return !ReadablePath(fileName).empty() && IsReadableFile(fileName);
  });
  if (!found) {
    lua_pushfstring(L, "\n\tno native modules: %s", kWhy);
    return 1;
  }
  const char* fileName = lua_tostring(L, -1);
  lua_pushfstring(L, "native module '%s'", fileName);
  ReportRefusal(L, "require", lua_tostring(L, -1));
  lua_pushfstring(L, "\n\tnative module '%s' is refused: %s", fileName, kWhy);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Putting the sandbox in place
// ---------------------------------------------------------------------------------------------

// table[field] = a wrapper of the current value (upvalue 1) with `extra` upvalues pushed by
// the caller before this call.
void Wrap(lua_State* L, int table, const char* field, lua_CFunction wrapper,
          const char* name = nullptr) {
  lua_getfield(L, table, field);
  int upvalues = 1;
  if (name != nullptr) {
    lua_pushstring(L, name);
    ++upvalues;
  }
  lua_pushcclosure(L, wrapper, upvalues);
  lua_setfield(L, table, field);
}

void SetFunction(lua_State* L, int table, const char* field, lua_CFunction function) {
  lua_pushcfunction(L, function);
  lua_setfield(L, table, field);
}

void InstallSandbox(lua_State* L) {
  const int base = lua_gettop(L);
  for (const KRefusedName& r : kAlwaysRefused) {
    const std::string table(r.table), field(r.field);
    const std::string full = table.empty() ? field : table + "." + field;
    if (table.empty()) {
      lua_pushvalue(L, LUA_GLOBALSINDEX);
    } else {
      lua_getglobal(L, table.c_str());
    }
    if (lua_istable(L, -1)) {
      PushRefused(L, full.c_str(), FailsWithNil(r.table, r.field));
      lua_setfield(L, -2, field.c_str());
    }
    lua_settop(L, base);
  }

  // debug: everything but traceback, in the table that package.loaded shares.
  lua_getglobal(L, "debug");
  if (lua_istable(L, -1)) {
    const int debug = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, debug) != 0) {
      lua_pop(L, 1);
      if (lua_type(L, -1) == LUA_TSTRING && std::strcmp(lua_tostring(L, -1), "traceback") != 0) {
        lua_pushvalue(L, -1);  // the key, for lua_settable below; next keeps the other copy
        lua_pushfstring(L, "debug.%s", lua_tostring(L, -1));
        PushRefused(L, lua_tostring(L, -1), false);
        lua_remove(L, -2);
        lua_settable(L, debug);  // an existing key: next goes on as before
      }
    }
  }
  lua_settop(L, base);

  lua_getglobal(L, "io");
  if (lua_istable(L, -1)) {
    const int io = lua_gettop(L);
    Wrap(L, io, "open", SandboxIoOpen);
    Wrap(L, io, "lines", SandboxIoReadName, "io.lines");
    Wrap(L, io, "input", SandboxIoReadName, "io.input");
    Wrap(L, io, "output", SandboxIoOutput);
    SetFunction(L, io, "write", SandboxIoWrite);
  }
  lua_settop(L, base);
  lua_getglobal(L, "os");
  if (lua_istable(L, -1)) Wrap(L, lua_gettop(L), "setlocale", SandboxSetlocale);
  lua_settop(L, base);

  const int globals = LUA_GLOBALSINDEX;
  SetFunction(L, globals, "print", SandboxPrint);
  Wrap(L, globals, "collectgarbage", SandboxCollectgarbage);
  SetFunction(L, globals, "setfenv", SandboxSetfenv);
  SetFunction(L, globals, "getmetatable", SandboxGetmetatable);
  SetFunction(L, globals, "load", SandboxLoad);
  SetFunction(L, globals, "loadstring", SandboxLoadstring);
  SetFunction(L, globals, "loadfile", SandboxLoadfile);
  SetFunction(L, globals, "dofile", SandboxDofile);

  // require: the preload table, then Lua source from the readable folders, then the refusal
  // of native modules. The C loaders are dropped with the old table.
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    const int package = lua_gettop(L);
    lua_createtable(L, 3, 0);
    lua_getfield(L, package, "loaders");
    if (lua_istable(L, -1)) {
      lua_rawgeti(L, -1, 1);
      lua_rawseti(L, -3, 1);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, package);
    lua_pushcclosure(L, SandboxLuaLoader, 1);
    lua_rawseti(L, -2, 2);
    lua_pushvalue(L, package);
    lua_pushcclosure(L, SandboxNativeLoader, 1);
    lua_rawseti(L, -2, 3);
    lua_setfield(L, package, "loaders");
  }
  lua_settop(L, base);
}

std::string ChunkHead(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && n < 40 &&
         (std::isalnum(static_cast<unsigned char>(text[n])) || text[n] == '_' || text[n] == ' ' ||
          text[n] == '.')) {
    ++n;
  }
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Interface
// ---------------------------------------------------------------------------------------------

void SetScriptTrust(bool trusted, const std::string& projectPath) {
  KSandboxState& s = Sandbox();
  s.trusted = trusted;
  std::error_code ec;
  s.projectFolder.clear();
  if (!projectPath.empty()) {
    const fs::path folder = fs::absolute(projectPath, ec).parent_path();
    if (!ec) s.projectFolder = fs::weakly_canonical(folder, ec).string();
    if (ec) s.projectFolder.clear();
  }
  if (trusted) {
    ScriptLog("scripts: ",
              "trusted (--trust-scripts): the full standard libraries are open, programs, "
              "file writes and native modules included");
    return;
  }
  const std::string cwd = fs::weakly_canonical(fs::current_path(ec), ec).string();
  const std::string where = s.projectFolder.empty() || s.projectFolder == cwd
                                ? "'" + cwd + "' (the working directory)"
                                : "the project's folder '" + s.projectFolder +
                                      "' and the working directory '" + cwd + "'";
  ScriptLog("scripts: ",
            "sandboxed: no programs, file writes, native modules or debug library; "
            "files are read only under " +
                where + " (druxplay --trust-scripts opens the full libraries)");
}

bool ScriptsTrusted() {
  return Sandbox().trusted;
}

void PrepareScriptLibraries(lua_State* L) {
  KSandboxState& s = Sandbox();
  s.reported.clear();
  s.pendingOutput.clear();
  if (!s.trusted) InstallSandbox(L);
}

bool IsPrecompiledChunk(std::string_view text) {
  return !text.empty() && text[0] == LUA_SIGNATURE[0];
}

void ReportRefusal(lua_State* L, std::string_view function, std::string_view detail) {
  KSandboxState& s = Sandbox();
  if (s.reported.size() > kReportLimit) return;
  const std::string origin = DescribeScriptOrigin(s.origin);
  if (!s.reported.insert(std::string(function) + '\n' + origin).second) return;
  if (s.reported.size() > kReportLimit) {
    ScriptLog("scripts: ", "more refusals; they are not reported");
    return;
  }
  std::string line = "refused ";
  line.append(function);
  if (!detail.empty()) line.append(" (").append(detail).append(")");
  line += " in " + origin;
  if (const int at = L != nullptr ? CallerLine(L) : 0; at > 0)
    line += ", line " + std::to_string(at);
  line += "; ";
  line += kWhy;
  ScriptLog("scripts: ", line);
}

void FlushScriptOutput() {
  if (!Sandbox().pendingOutput.empty()) EmitOutputLines(true);
}

KScriptOrigin CurrentScriptOrigin() {
  return Sandbox().origin;
}

std::string DescribeScriptOrigin(const KScriptOrigin& o) {
  switch (o.kind) {
    case KScriptOrigin::Kind::kProjectScript:
      return "project script " + std::to_string(o.number);
    case KScriptOrigin::Kind::kOperator:
      if (o.name.empty()) return "the script of a " + std::string(o.className) + " operator";
      return "the script of operator \"" + std::string(o.name) + "\" (" + std::string(o.className) +
             ")";
    case KScriptOrigin::Kind::kPlayerCall:
      return std::string(o.name) + ", called by the player";
    case KScriptOrigin::Kind::kPlayerChunk:
      break;
  }
  const std::string head = ChunkHead(o.name);
  return head.empty() ? "a chunk of the player" : "the player's chunk \"" + head + "\"";
}

std::string ScriptChunkName(const KScriptOrigin& o) {
  std::string name;
  switch (o.kind) {
    case KScriptOrigin::Kind::kProjectScript:
      name = "project script " + std::to_string(o.number);
      break;
    case KScriptOrigin::Kind::kOperator:
      name = "operator \"" + std::string(o.name) + "\" (" + std::string(o.className) + ")";
      // A long label keeps its name and loses the class rather than be cut by Lua.
      if (name.size() > kChunkNameLimit) name = "operator \"" + std::string(o.name) + "\"";
      break;
    case KScriptOrigin::Kind::kPlayerCall:
      name = std::string(o.name) + ", called by the player";
      break;
    case KScriptOrigin::Kind::kPlayerChunk:
      name = "player chunk \"" + ChunkHead(o.name) + "\"";
      break;
  }
  if (name.size() > kChunkNameLimit) name.resize(kChunkNameLimit);
  return name;
}

KScriptOriginScope::KScriptOriginScope(const KScriptOrigin& origin) : saved_(Sandbox().origin) {
  Sandbox().origin = origin;
}

KScriptOriginScope::~KScriptOriginScope() {
  Sandbox().origin = saved_;
}

std::span<const KRefusedName> AlwaysRefusedNames() {
  return kAlwaysRefused;
}

}  // namespace drux
