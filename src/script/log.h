// log - where the script subsystem's diagnostics go.
//
// Script errors ("LUA SCRIPT ERROR:..."), the scripts' own log lines ("LUA: ...") and dropped
// messages are formatted here and handed to one sink as finished text; foreign text is only
// ever an argument, never a format. No sink is installed by default, so diagnostics are
// formatted and dropped, as with every other diagnostic of the player; druxplay installs one
// that forwards to its message routine when asked to log.
#pragma once

#include <functional>
#include <string_view>

namespace drux {

using KScriptLogSink = std::function<void(std::string_view line)>;

void SetScriptLogSink(KScriptLogSink sink);
// Hands `prefix` followed by `text` to the sink, if one is installed.
void ScriptLog(std::string_view prefix, std::string_view text);

}  // namespace drux
