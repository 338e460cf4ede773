// log - how the script subsystem's diagnostics are worded.
//
// Script errors ("LUA SCRIPT ERROR:..."), the scripts' own log lines ("LUA: ...") and dropped
// messages become one line each, handed whole to the diagnostic sink (foundation/diagnostics.h);
// foreign text is only ever part of the line, never a format. Without a sink nothing is built.
//
// Script errors are problems an author must see, with or without --log, and a script that fails
// fails again in every frame: each source (a chunk name such as `project script 1` or
// `operator "spin" (Set Transform)`) reports an error once, then, when the error changes or
// the source runs cleanly again, how many times the previous one came.
#pragma once

#include <string_view>

namespace drux {

// Hands `prefix`, `text` and a newline to the diagnostic sink as one line.
void ScriptLog(std::string_view prefix, std::string_view text);
// The same as a problem: in the log when there is one, else as a report (foundation's Report,
// on standard error), so that it shows also when no log was asked for.
void ScriptProblem(std::string_view prefix, std::string_view text);

// An error of `source`: logged as "LUA SCRIPT ERROR:" + message unless it repeats the last
// error of that source. Returns whether it was logged.
bool ReportScriptError(std::string_view source, std::string_view message);
// `source` ran without an error: a run of repeated errors has ended.
void ReportScriptSuccess(std::string_view source);
// The counts of errors still repeating ("until the end"), then forgets every source.
void ReportRepeatedScriptErrors();
// Forgets every source without a word (a new script state).
void ForgetScriptErrors();

}  // namespace drux
