// compile_check - whether a script's text compiles, without running it (druxplay --check).
//
// The text is loaded as the player loads it (cut at its first zero byte, under the chunk name
// "test", a precompiled chunk refused unless scripts are trusted) into a state of its own, so
// the project's script state is neither needed nor touched.
#pragma once

#include <string>
#include <string_view>

namespace drux {

// True when `text` compiles; otherwise false with Lua's message in *error.
bool ScriptCompiles(std::string_view text, std::string* error);

}  // namespace drux
