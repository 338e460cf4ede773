// script_host - the one Lua 5.1 state of the process and the ways the player talks to it.
//
// Every chunk is loaded under a name that says which script it is ("project script 2",
// "operator \"spin\" (Set Transform)", "player chunk \"...\""; see ScriptChunkName), so Lua's
// messages point an author at the script and line. Errors are reported once per source and
// error (log.h). RunScript leaves whatever a chunk returns on the
// stack (the getters read and remove their value); RunChunk is for chunks run for their effect
// and puts the stack back as it found it, so values that a frame script returns cannot pile
// up. Text from outside (server messages, touch messages) reaches a script function only as a
// string argument through CallScriptFunction, never pasted into a chunk.
//
// Numbers read as integers go through RoundToInt32 (nearest, ties to even, saturated): the
// stored projects were made with a Lua whose integer conversion rounded, and lua_tointeger on
// this platform truncates.
#pragma once

#include <charconv>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct lua_State;

namespace drux {

inline constexpr int kScriptNoState = -1;          // RunScript's result when no state exists
inline constexpr size_t kScriptTextBuffer = 4000;  // GetScriptText's buffer (3999 + zero)
inline constexpr char kScriptTextError[] = "[ERROR RETRIEVING VARIABLE FROM LUA!]";

// Creates the state with the standard libraries (sandboxed unless scripts are trusted, see
// sandbox.h), sets the player time to 0, defines extract_value and the defaults of what the
// player calls (music, the g_time_* tables, ResetTimeUpadtedFlags, add_msg). An existing state
// is closed first (a fresh state per load and per test).
void CreateScriptState();
void CloseScriptState();
lua_State* ScriptState();  // null before CreateScriptState

// 0, a Lua error code (load or runtime; logged), or kScriptNoState. The text ends at its first
// zero byte. Returned values stay on the stack. `chunkName` names the chunk in Lua's messages;
// empty: the name of the script that runs now (ScriptChunkName of the current origin).
int RunScript(std::string_view text, std::string_view chunkName = {});
// RunScript for effect: the stack is restored afterwards. Same result.
int RunChunk(std::string_view text, std::string_view chunkName = {});
// RunChunk with `numbers` handed to the chunk as its arguments ("..."): a value that changes
// every frame goes in this way, so that the text stays the same and is compiled once.
int RunChunkWithNumbers(std::string_view text, std::span<const double> numbers,
                        std::string_view chunkName = {});
// The number Lua reads back from `v` written with printf's "%.<precision>g" (general) or
// "%.<precision>f" (fixed): what a chunk that carries the value as text gives a script.
// `v` must be finite (printf writes "inf" and "nan", which Lua reads as names).
double NumberAsWritten(double v, std::chars_format format, int precision);

int32_t GetScriptInt(std::string_view name);    // truncated; 0 on failure, -1 with no state
double GetScriptNumber(std::string_view name);  // 0 on failure or for a non-number
// The value's text (string, or a number's text form; "(null)" for anything else), at most
// 3999 bytes; kScriptTextError when the chunk fails or there is no state.
std::string GetScriptText(std::string_view name);
// Like GetScriptText, but a value that is no string or number (or a failure) reads as empty,
// and the text is cut to `limit` bytes.
std::string GetScriptString(std::string_view name, size_t limit);

// Runs `body` (lua_cpcall with `data`) under the reporting a chunk named `chunkName` gets from
// RunChunk: an error is logged and returned, a success ends a run of repeated errors. For the
// player's own work that would otherwise be written out as a chunk and compiled anew each time.
int RunProtected(int (*body)(lua_State*), void* data, std::string_view chunkName);

// Calls the global function `function` with one string argument; the lookup is protected as
// well as the call. Errors are logged as
// "LUA SCRIPT ERROR:..." and returned like RunScript's. The stack is restored.
int CallScriptFunction(const char* function, std::string_view argument);

// The process-wide player time; PublishPlayerTime also runs "druxtime=%f".
void PublishPlayerTime(float t);
float PlayerTime();

// Nearest integer, ties to even, saturated to the 32-bit range; NaN gives 0.
int32_t RoundToInt32(double v);
// The same rounding, keeping the low 32 bits of the 64-bit result (colour bytes).
int64_t RoundToInt64(double v);

}  // namespace drux
