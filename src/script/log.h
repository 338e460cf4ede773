// log - how the script subsystem's diagnostics are worded.
//
// Script errors ("LUA SCRIPT ERROR:..."), the scripts' own log lines ("LUA: ...") and dropped
// messages become one line each, handed whole to the diagnostic sink (foundation/diagnostics.h);
// foreign text is only ever part of the line, never a format. Without a sink nothing is built.
#pragma once

#include <string_view>

namespace drux {

// Hands `prefix`, `text` and a newline to the diagnostic sink as one line.
void ScriptLog(std::string_view prefix, std::string_view text);

}  // namespace drux
