// sandbox - what a project's scripts may do: a sandbox by default, the full libraries on trust.
//
// A presentation is a file that people pass around, so its scripts get timing, maths, strings,
// tables and reading files, and nothing that reaches further: no programs, no writes, no native
// code, no debug library, no precompiled chunks. Every script shares the one state and its
// globals with the player's own chunks, so the sandbox is the global table itself: the standard
// libraries are opened as usual and the functions that reach out are replaced in place. The
// tables in package.loaded are the same ones, so `require "os"` finds the sandboxed table, and no
// Lua code in the state has more rights than a script. sandbox.cpp says what is closed and why.
//
// A refused call fails the way that function fails (nil and a message where it returns those,
// a Lua error otherwise), so the player and the frame go on; it is reported once per function
// and script on the script log, naming both.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct lua_State;

namespace drux {

// How the script states made from now on open their libraries: sandboxed (the default) or
// with the full standard libraries. A sandboxed script reads files only under the folder of
// `projectPath` and the working directory. Logs the mode in one line.
void SetScriptTrust(bool trusted, const std::string& projectPath);
bool ScriptsTrusted();

// Called by CreateScriptState once the standard libraries are open: puts the sandbox in place
// unless scripts are trusted, and forgets which refusals were reported.
void PrepareScriptLibraries(lua_State* L);

// Lua's own test for a precompiled chunk: the first byte.
bool IsPrecompiledChunk(std::string_view text);
// Reports the refusal of `function` once for the running script (see KScriptOrigin); `detail`
// says what was asked, when the name alone does not.
void ReportRefusal(lua_State* L, std::string_view function, std::string_view detail = {});
// The text that io.write left without a line end goes to the log now.
void FlushScriptOutput();

// Where the code that runs now came from, for the reports.
struct KScriptOrigin {
  enum class Kind { kPlayerChunk, kProjectScript, kOperator, kPlayerCall };
  Kind kind = Kind::kPlayerChunk;
  int number = 0;              // project script 1..3
  std::string_view name;       // the chunk's text, the operator's name or the function called
  std::string_view className;  // the operator's class

  static KScriptOrigin PlayerChunk(std::string_view text) {
    return {Kind::kPlayerChunk, 0, text, {}};
  }
  static KScriptOrigin ProjectScript(int number) { return {Kind::kProjectScript, number, {}, {}}; }
  static KScriptOrigin Operator(std::string_view name, std::string_view className) {
    return {Kind::kOperator, 0, name, className};
  }
  static KScriptOrigin PlayerCall(std::string_view function) {
    return {Kind::kPlayerCall, 0, function, {}};
  }
};
KScriptOrigin CurrentScriptOrigin();
// "project script 2", "operator \"spin\" (Transform)", ...
std::string DescribeScriptOrigin(const KScriptOrigin& origin);
// The name a chunk of this origin is loaded under, so that Lua's messages say which script
// failed: "project script 2", "operator \"spin\" (Set Transform)", "player chunk \"...\"".
// At most kChunkNameLimit bytes, the most Lua shows of a name.
inline constexpr size_t kChunkNameLimit = 59;
std::string ScriptChunkName(const KScriptOrigin& origin);

// Makes `origin` current for its lifetime.
class KScriptOriginScope {
 public:
  explicit KScriptOriginScope(const KScriptOrigin& origin);
  ~KScriptOriginScope();
  KScriptOriginScope(const KScriptOriginScope&) = delete;
  KScriptOriginScope& operator=(const KScriptOriginScope&) = delete;

 private:
  KScriptOrigin saved_;
};

// The library functions that a sandboxed run refuses whatever their arguments ("os",
// "execute"); the base library's have an empty table name. The debug library (all of it but
// traceback) comes on top of these.
struct KRefusedName {
  std::string_view table;
  std::string_view field;
};
std::span<const KRefusedName> AlwaysRefusedNames();

}  // namespace drux
